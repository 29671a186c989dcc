#pragma once

#include <string>

namespace {

// 420 has three lines; stop "O'Neil & <Co>" tests names through links.
inline const std::string FixtureSql = R"sql(
insert into province values (1, '福建'), (2, '广东');
insert into city values (420, 1, '厦门'), (421, 1, '泉州'), (430, 2, 'Tom''s & Co');
insert into area values (1, 1, 420, '思明区'), (2, 1, 420, '湖里区'), (3, 1, 421, '鲤城区');
insert into bus values
  (1, 420, 1, '1路', '10|11|12|', '12|11|10|', '票价&lt;1元'),
  (2, 420, 1, '2路', '12|13|', '13|12|', ''),
  (3, 420, 2, '3路', '20|21|', '21|20|', ''),
  (4, 421, 3, '泉1路', '30|31|', '31|30|', '');
insert into station values
  (10, 420, '轮渡', '1|', 'L'), (11, 420, 'O''Neil & <Co>', '1|', 'O'), (12, 420, '文灶', '1|2|', 'W'),
  (13, 420, '湖滨南路', '2|', 'H'), (20, 420, '江头', '3|', 'J'), (21, 420, '吕厝', '3|', 'L'),
  (30, 421, '钟楼', '4|', 'Z'), (31, 421, '中山路', '4|', 'Z');
)sql"
// City 450 holds names that try to break out of their place in a page.
R"sql(
insert into city values (450, 2, '</script><img src=x onerror="window.__pwned=9">');
insert into area values (50, 2, 450, '"><svg onload="window.__pwned=4">');
insert into bus values
  (50, 450, 50, '<b onmouseover="window.__pwned=5">7路</b>', '501|502|503|504|505|', '505|504|503|502|501|',
   '<img src=x onerror="window.__pwned=7"><script>window.__pwned=8</script><b>ok</b>'),
  (51, 450, 50, 'it''s "x" \', '506|501|', '501|506|', '');
insert into station values
  (501, 450, '</script><script>window.__pwned=1</script>', '50|51|', 'A'),
  (502, 450, '"dq" ''sq'' \back\slash', '50|', 'A'),
  (503, 450, 'line' || char(10) || 'break' || char(13) || 'cr', '50|', 'A'),
  (504, 450, 'javascript:window.__pwned=2', '50|', 'A'),
  (505, 450, '<img src=x onerror="window.__pwned=3">', '50|', 'A'),
  (506, 450, '&amp; &lt;b&gt; &#39;', '51|', 'A');
)sql";

} // namespace
