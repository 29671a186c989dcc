#!/usr/bin/env python3
"""Writes the sample city database, Kestrova.sql, from the tables below.

The tables are the source of truth: edit them and run this script again.
Numbers are handed out from each city's bases in table order, so the output
is the same on every run.  Stop index letters come from INITIALS (the pinyin
initial of a stop name's first character), and each stop's list of lines is
worked out from the routes, so neither is typed by hand.

Usage: make_sample.py [-o OUTPUT]   (default: Kestrova.sql beside this file)
"""

import argparse
import os
import sys

# Pinyin initial of every character that starts a stop name.  A character
# missing here, or listed under two letters, stops the script.
INITIALS = {
    "A": "奥鳌安澳",
    "B": "白槟丙北",
    "C": "蔡诚刺仓",
    "D": "第大东殿断斗对嶝达",
    "E": "二",
    "F": "枋丰凤福",
    "G": "公工鼓高观灌官关广岗",
    "H": "湖禾虎海华后航火胡黄会何洪环花杭",
    "J": "将金江集嘉渐聚解净暨",
    "K": "开康客",
    "L": "轮鹭莲吕龙岭刘洛雷灵林",
    "M": "美明马民梅",
    "N": "南内农",
    "O": "欧",
    "P": "浦屏",
    "Q": "前侨青琼泉清曲",
    "R": "软瑞",
    "S": "思市松沙双孙石嵩山上师三树省苏",
    "T": "体塘天同汀田涂",
    "W": "文梧五乌围未温吴武万",
    "X": "厦仙兴象县杏新西祥香翔小",
    "Y": "筼演椰园阳英烟越杨岳",
    "Z": "中镇植珍曾寨钟忠贞竹珠浙",
}

# Provinces in display order: (pid, name).
PROVINCES = [
    (1, "福建"),
    (2, "广东"),
    (3, "浙江"),
]


def hours(times, fare):
    return "首末班时间：%s，票价：%s" % (times, fare)


# Timetables copied from the web often carry this advert run in the remark;
# the program strips it when it shows a remark, so two sample remarks keep it.
ADVERT = ",查*公*交*上*8*6*8*4*公*交*网"

# Every city: numbers, districts (areas), stops grouped for readability, and
# lines.  A line is (name, district, outbound stops, return stops, remark);
# stops are separated by spaces, and a return of None is the outbound run
# backwards.  Remarks are HTML.  Ids: cid is fixed, stops count up from
# sid_base, lines from bid_base; the bases must keep each city's ids clear of
# the others' (checked below).

XIAMEN = {
    "cid": 420, "pid": 1, "name": "厦门", "sid_base": 101, "bid_base": 1,
    "areas": ["思明区", "湖里区", "集美区", "海沧区", "同安区", "翔安区"],
    "stops": [
        ("思明区：老城区、中山路、火车站",
         "轮渡 第一码头 鹭江道 开元路 中山路 大同路 思明电影院 中山公园 "
         "公园南门 公园东门 厦门一中 思明区政府 镇海路口 双十中学 大生里 "
         "思明南路 大元路 美仁宫 厦禾路 禾祥西路 厦门宾馆 虎园路 植物园 "
         "文灶 将军祠 中山医院 梧村 厦门火车站 火车站北 槟榔"),
        ("思明区：筼筜湖、莲坂、江头",
         "海湾公园 筼筜湖 白鹭洲公园 市政府 湖滨北路 湖滨南路 湖滨一里 "
         "工人体育馆 明发商业广场 莲坂 浦南 康乐新村 金榜公园 思北 斗西路 "
         "体育中心 松柏 莲花路口 莲花二村 吕厝 江头 二市 仙岳路口 仙岳公园 "
         "龙山桥 东浦路"),
        ("思明区：厦大、环岛路",
         "厦港 沙坡尾 大学路 民族路 厦大西村 南普陀 厦门大学 演武大桥 白城 "
         "胡里山炮台 曾厝垵 珍珠湾 黄厝 椰风寨 奥林匹克博物馆 环岛路 会展中心"),
        ("思明区：东部",
         "岭兜 莲前 前埔 前埔医院 何厝 洪文 观音山 软件园二期 金山"),
        ("湖里区",
         "东渡邮轮中心 东渡 海天码头 象屿 湖里大道 湖里公园 华荣路 兴隆路 "
         "湖里区政府 兴湖路 殿前 高殿 寨上 禾山 安兜 马垅 高崎机场 "
         "航空商务广场 塘边 乌石浦 忠仑 金尚路 蔡塘 瑞景 后坑 枋湖客运中心 "
         "枋钟路 高林 钟宅 五缘湾 五缘湾湿地公园 围里 县后 五通码头 翔安隧道口"),
        ("集美区",
         "集美学村 鳌园 龙舟池 嘉庚体育馆 集美大学 侨英 杏锦路 杏林 天马山 "
         "灌口 集美区政府 诚毅广场 杏林湾 园博苑 孙厝 软件园三期 后溪 厦门北站"),
        ("海沧区",
         "海沧大桥 海沧生活区 海沧医院 海沧区政府 海沧湾公园 石塘 嵩屿码头 "
         "鳌冠 未来海岸 青礁 新阳 贞庵 马銮 钟山 渐美 东孚 天竺山"),
        ("同安区",
         "同安汽车站 同安区政府 双溪公园 大同 梅山 洪塘 五显 汀溪 莲花镇 "
         "祥平 西柯 琼头 同安工业集中区 丙洲 官浔 新民 凤南 竹坝"),
        ("翔安区",
         "新店 翔安区政府 香山 蔡厝 欧厝 澳头 刘五店 翔安医院 马巷 内厝 大宅 莲河"),
        ("大嶝岛：只有镇内线路，与其他线路不相通",
         "大嶝镇 田墘 山头 双沪 阳塘 嶝崎 东蔡 小嶝渡口 英雄三岛战地公园"),
        ("鼓浪屿：岛上不通公交",
         "鼓浪屿"),
    ],
    # Stops that no line serves on purpose; any other unserved stop is an error.
    "unserved": {"鼓浪屿"},
    "lines": [
        ("1路", "思明区",
         "厦门火车站 梧村 文灶 大元路 公园南门 中山公园 思明区政府 镇海路口 "
         "大生里 思明南路 厦港 沙坡尾 南普陀 厦门大学",
         "厦门大学 南普陀 沙坡尾 厦港 思明南路 大生里 镇海路口 思明区政府 "
         "中山公园 公园东门 文灶 梧村 厦门火车站",
         hours("6:00-22:30", "1元，空调车2元") + "<br/>回程经公园东门，不经大元路、公园南门"),
        ("2路", "思明区",
         "轮渡 中山路 大同路 思明电影院 镇海路口 大生里 民族路 大学路 厦大西村 "
         "南普陀 厦门大学 白城 胡里山炮台 曾厝垵 珍珠湾",
         None, hours("6:00-22:00", "1元")),
        ("3路", "思明区",
         "轮渡 鹭江道 开元路 美仁宫 厦禾路 梧村 厦门火车站 槟榔 莲坂 康乐新村 "
         "岭兜 莲前 前埔 前埔医院",
         None, hours("6:10-22:00", "1元，空调车2元")),
        ("4路", "思明区",
         "第一码头 开元路 美仁宫 禾祥西路 厦门宾馆 虎园路 文灶 将军祠 湖滨南路 "
         "工人体育馆 明发商业广场 莲坂 浦南 岭兜 何厝 前埔",
         None, hours("6:00-21:30", "1元")),
        ("5路", "思明区",
         "轮渡 第一码头 海湾公园 筼筜湖 白鹭洲公园 市政府 湖滨北路 金榜公园 "
         "思北 斗西路 体育中心 松柏 莲花路口 吕厝 江头",
         None, hours("6:20-22:30", "1元")),
        ("8路", "思明区",
         "厦门火车站 火车站北 金榜公园 思北 斗西路 湖滨北路 市政府 白鹭洲公园 "
         "禾祥西路 美仁宫 厦门一中 中山公园 思明区政府 镇海路口",
         None, hours("6:00-22:00", "空调车1元")),
        ("11路", "思明区",
         "轮渡 中山路 大同路 中山公园 公园东门 将军祠 中山医院 湖滨一里 莲坂 "
         "莲花路口 莲花二村 吕厝 仙岳路口 仙岳公园",
         "仙岳公园 仙岳路口 吕厝 莲花二村 莲花路口 莲坂 湖滨一里 中山医院 "
         "将军祠 公园东门 中山公园 思明电影院 中山路 轮渡",
         hours("6:00-22:00", "1元") + "<br/>回程经思明电影院，不经大同路"),
        ("18路", "思明区",
         "厦门大学 白城 胡里山炮台 曾厝垵 珍珠湾 黄厝 椰风寨 奥林匹克博物馆 "
         "环岛路 会展中心 前埔医院 前埔 何厝",
         None, hours("6:30-21:30", "1元") + "，沿环岛路行驶"),
        ("20路", "思明区",
         "沙坡尾 厦港 大生里 双十中学 思明南路 植物园 虎园路 文灶 厦门火车站 "
         "火车站北 金榜公园 松柏 体育中心",
         None, "首末班时间：6:30-21:00" + ADVERT),
        ("29路", "思明区",
         "第一码头 鹭江道 大同路 思明电影院 公园南门 大元路 将军祠 湖滨南路 "
         "明发商业广场 莲坂 康乐新村 浦南 莲前 洪文 前埔 会展中心",
         None, hours("6:00-22:30", "1元，空调车2元")),
        ("43路", "思明区",
         "前埔医院 何厝 岭兜 莲坂 湖滨一里 湖滨北路 市政府 筼筜湖 海湾公园 "
         "东渡 东渡邮轮中心",
         None, hours("6:30-21:00", "1元")),
        ("夜1路", "思明区",
         "轮渡 中山路 镇海路口 思明区政府 中山公园 文灶 厦门火车站 莲坂 "
         "莲花路口 吕厝 江头 二市 湖里公园",
         None, "夜间线路，首末班时间：22:30-次日1:00，发车间隔&lt;30分钟，票价：2元"),
        ("夜2路", "思明区",
         "厦门大学 南普陀 思明南路 大生里 镇海路口 将军祠 湖滨南路 莲坂 岭兜 "
         "前埔 何厝",
         None, "夜间线路，" + hours("22:00-次日0:30", "2元")),
        ("L1路", "思明区",
         "第一码头 鹭江道 轮渡 沙坡尾 演武大桥 厦门大学 白城 胡里山炮台 曾厝垵 "
         "黄厝 椰风寨 奥林匹克博物馆 会展中心",
         "会展中心 奥林匹克博物馆 椰风寨 黄厝 曾厝垵 胡里山炮台 白城 厦门大学 "
         "南普陀 沙坡尾 轮渡 鹭江道 第一码头",
         "<b>环岛观光线</b>，" + hours("7:30-19:00", "2元") + "<br/>回程经南普陀，不经演武大桥"),
        ("12路", "湖里区",
         "厦门火车站 槟榔 湖滨一里 莲花路口 莲花二村 龙山桥 东浦路 洪文 观音山 "
         "软件园二期",
         None, hours("6:30-21:30", "1元")),
        ("27路", "湖里区",
         "第一码头 东渡邮轮中心 东渡 海天码头 象屿 湖里大道 湖里公园 华荣路 "
         "兴隆路 殿前 高殿 马垅 高崎机场",
         None, "首末班时间：6:30-22:00" + ADVERT + "，票价：1元"),
        ("31路", "湖里区",
         "江头 乌石浦 枋湖客运中心 枋钟路 钟宅 五缘湾 五缘湾湿地公园 围里 县后 "
         "五通码头",
         None, hours("6:40-20:30", "1元")),
        ("37路", "湖里区",
         "厦门火车站 火车站北 金榜公园 松柏 吕厝 江头 乌石浦 塘边 高崎机场 "
         "航空商务广场",
         None, hours("6:00-23:00", "1元，空调车2元")),
        ("41路", "湖里区",
         "湖里公园 湖里区政府 兴湖路 金尚路 蔡塘 后坑 枋湖客运中心 高林 五缘湾 钟宅",
         None, hours("6:30-21:00", "1元")),
        ("45路", "湖里区",
         "海天码头 象屿 湖里公园 殿前 高殿 寨上 禾山 安兜 后坑 忠仑 江头 二市 "
         "仙岳路口",
         None, hours("6:20-21:30", "1元")),
        ("86路", "湖里区",
         "何厝 洪文 东浦路 龙山桥 二市 江头 忠仑 金尚路 湖里区政府 华荣路 "
         "湖里公园 东渡",
         None, hours("6:00-22:00", "1元，空调车2元")),
        ("92路", "湖里区",
         "会展中心 前埔 洪文 观音山 软件园二期 金山 瑞景 蔡塘 金尚路 兴湖路 "
         "湖里区政府 兴隆路 殿前",
         None, hours("6:30-21:30", "1元")),
        ("BRT1线", "湖里区",
         "第一码头 开元路 思北 斗西路 二市 江头 蔡塘 后坑 枋湖客运中心 集美学村 "
         "嘉庚体育馆 诚毅广场 厦门北站",
         None, hours("5:50-23:00", "按里程分段计价，1-3元") + "，走BRT专用道"),
        ("快1路", "湖里区",
         "厦门火车站 火车站北 吕厝 江头 枋湖客运中心 杏林湾 诚毅广场 厦门北站",
         None, "大站快线，" + hours("6:30-22:00", "2元")),
        ("BRT2线", "集美区",
         "厦门火车站 金榜公园 松柏 吕厝 江头 乌石浦 塘边 高崎机场 集美区政府 "
         "厦门北站 西柯 祥平 同安区政府 同安汽车站",
         None, hours("6:00-22:30", "按里程分段计价，1-4元") + "，走BRT专用道"),
        ("701路", "集美区",
         "集美学村 鳌园 龙舟池 嘉庚体育馆 集美大学 侨英 杏锦路 杏林",
         None, hours("6:30-21:00", "1元")),
        ("702路", "集美区",
         "厦门北站 集美区政府 诚毅广场 杏林湾 园博苑 杏林 天马山 灌口",
         None, hours("6:30-20:30", "1元")),
        ("703路", "集美区",
         "厦门北站 后溪 软件园三期 孙厝 侨英 杏锦路 杏林 天马山 灌口 东孚",
         None, hours("6:20-21:00", "1-2元")),
        ("L2路", "集美区",
         "集美学村 鳌园 龙舟池 嘉庚体育馆 集美大学 诚毅广场 杏林湾 园博苑",
         "园博苑 杏林湾 诚毅广场 集美区政府 集美大学 龙舟池 鳌园 集美学村",
         "<b>嘉庚文化观光线</b>，" + hours("8:00-18:00", "1元")
         + "<br/>回程经集美区政府，不经嘉庚体育馆"),
        ("快2路", "海沧区",
         "第一码头 东渡 海沧大桥 海沧生活区 海沧区政府 海沧湾公园 未来海岸 青礁 东孚",
         None, "大站快线，全程&gt;20公里，" + hours("6:30-21:00", "2元")),
        ("751路", "海沧区",
         "东渡 海沧大桥 海沧生活区 海沧医院 海沧区政府 海沧湾公园 石塘 嵩屿码头",
         None, hours("6:00-21:30", "1元")),
        ("752路", "海沧区",
         "海沧湾公园 海沧区政府 新阳 贞庵 马銮 钟山 渐美 东孚 天竺山",
         None, hours("6:40-19:30", "1元")),
        ("753路", "海沧区",
         "嵩屿码头 鳌冠 未来海岸 海沧湾公园 海沧医院 新阳 马銮 杏林",
         None, hours("6:30-20:00", "1元")),
        ("801路", "同安区",
         "同安汽车站 同安区政府 双溪公园 祥平 西柯 琼头 同安工业集中区 丙洲 官浔",
         None, hours("6:30-20:00", "1元")),
        ("802路", "同安区",
         "同安汽车站 同安区政府 大同 梅山 洪塘 五显 汀溪 莲花镇",
         None, hours("6:30-18:30", "1-3元")),
        ("803路", "同安区",
         "厦门北站 西柯 祥平 同安区政府 同安汽车站 新民 凤南 竹坝",
         None, hours("6:40-19:30", "1-2元")),
        ("BRT3线", "翔安区",
         "前埔医院 何厝 洪文 东浦路 金山 五缘湾 县后 翔安隧道口 新店 翔安区政府 "
         "翔安医院 马巷",
         None, hours("6:00-22:00", "按里程分段计价，1-3元") + "，走BRT专用道"),
        ("快3路", "翔安区",
         "会展中心 前埔医院 五缘湾 翔安隧道口 新店 翔安区政府 马巷 内厝",
         None, "大站快线，经翔安隧道，" + hours("6:30-21:30", "2元")),
        ("901路", "翔安区",
         "翔安隧道口 新店 翔安区政府 香山 蔡厝 欧厝 澳头 刘五店",
         None, hours("6:30-20:00", "1元")),
        ("902路", "翔安区",
         "同安汽车站 新民 马巷 翔安医院 内厝 大宅 莲河 刘五店",
         None, hours("6:30-19:00", "1-2元")),
        ("大嶝1路", "翔安区",
         "大嶝镇 田墘 山头 双沪 阳塘 嶝崎 东蔡 小嶝渡口",
         None, "镇内线路，" + hours("7:00-18:00", "1元") + "，约40分钟一班"),
        ("大嶝2路", "翔安区",
         "英雄三岛战地公园 阳塘 双沪 山头 田墘 大嶝镇 东蔡 嶝崎",
         None, "镇内线路，" + hours("7:30-17:30", "1元")),
    ],
}

QUANZHOU = {
    "cid": 421, "pid": 1, "name": "泉州", "sid_base": 501, "bid_base": 101,
    "areas": ["鲤城区", "丰泽区", "洛江区"],
    "stops": [
        ("鲤城区", "开元寺 钟楼 西街 新华路口 中山公园 涂门街 关帝庙 天后宫 聚宝街 "
                   "温陵路口 浦西万达"),
        ("丰泽区", "泉州火车站 刺桐路口 丰泽广场 东湖公园 泉州博物馆 清源山 "
                   "华侨大学 客运中心站 东海"),
        ("洛江区", "洛阳桥 万安 洛江区政府"),
    ],
    "unserved": set(),
    "lines": [
        ("1路", "鲤城区",
         "泉州火车站 刺桐路口 丰泽广场 东湖公园 温陵路口 钟楼 开元寺 西街 新华路口",
         None, hours("6:00-22:00", "1元")),
        ("2路", "鲤城区",
         "浦西万达 新华路口 中山公园 钟楼 涂门街 关帝庙 天后宫 聚宝街",
         None, hours("6:30-21:30", "1元")),
        ("3路", "丰泽区",
         "华侨大学 客运中心站 泉州博物馆 清源山 东湖公园 温陵路口 涂门街 关帝庙",
         None, hours("6:30-21:00", "1元，空调车2元")),
        ("19路", "洛江区",
         "洛阳桥 万安 洛江区政府 东海 客运中心站 丰泽广场 刺桐路口 泉州火车站",
         None, hours("6:00-20:30", "1-2元")),
    ],
}

FUZHOU = {
    "cid": 422, "pid": 1, "name": "福州", "sid_base": 601, "bid_base": 121,
    "areas": ["鼓楼区", "台江区", "仓山区"],
    "stops": [
        ("鼓楼区", "福州火车站 树兜 屏山 东街口 南门兜 西湖公园 省立医院 三坊七巷 "
                   "五一广场 温泉公园"),
        ("台江区", "中亭街 达道 上下杭 解放大桥 工业路"),
        ("仓山区", "仓前 烟台山 师大 仓山万达 对湖"),
    ],
    "unserved": set(),
    "lines": [
        ("1路", "鼓楼区",
         "福州火车站 树兜 屏山 东街口 南门兜 中亭街 达道 解放大桥 仓前",
         None, hours("5:50-22:30", "1元")),
        ("5路", "鼓楼区",
         "西湖公园 省立医院 东街口 三坊七巷 南门兜 五一广场 温泉公园 树兜",
         None, hours("6:00-22:00", "1元")),
        ("20路", "台江区",
         "五一广场 达道 上下杭 中亭街 解放大桥 仓前 烟台山 师大",
         None, hours("6:10-21:30", "1元")),
        ("51路", "仓山区",
         "仓山万达 对湖 师大 烟台山 仓前 解放大桥 中亭街 工业路 西湖公园",
         None, hours("6:30-21:00", "1元，空调车2元")),
    ],
}

GUANGZHOU = {
    "cid": 430, "pid": 2, "name": "广州", "sid_base": 701, "bid_base": 141,
    "areas": ["越秀区", "天河区"],
    "stops": [
        ("越秀区", "广州火车站 越秀公园 中山纪念堂 公园前 北京路 农讲所 东山口 杨箕"),
        ("天河区", "五羊新城 珠江新城 体育中心 林和西 天河城 石牌桥 岗顶 华南师大 "
                   "暨南大学 广州东站"),
    ],
    "unserved": set(),
    "lines": [
        ("2路", "越秀区",
         "广州火车站 越秀公园 中山纪念堂 公园前 北京路 农讲所 东山口 杨箕",
         None, hours("6:00-23:00", "2元")),
        ("10路", "越秀区",
         "公园前 农讲所 东山口 五羊新城 珠江新城 体育中心 天河城 石牌桥",
         None, hours("6:00-22:30", "2元")),
        ("13路", "天河区",
         "广州东站 林和西 体育中心 天河城 石牌桥 岗顶 华南师大 暨南大学",
         None, hours("6:30-22:00", "2元")),
    ],
}

# A city with districts but no stops or lines yet.
SHENZHEN = {
    "cid": 431, "pid": 2, "name": "深圳", "sid_base": 801, "bid_base": 161,
    "areas": ["福田区", "南山区"],
    "stops": [],
    "unserved": set(),
    "lines": [],
}

HANGZHOU = {
    "cid": 440, "pid": 3, "name": "杭州", "sid_base": 901, "bid_base": 181,
    "areas": ["上城区", "西湖区"],
    "stops": [
        ("上城区", "杭州火车站 吴山广场 湖滨 龙翔桥 凤起路 武林广场"),
        ("西湖区", "断桥 岳庙 曲院风荷 灵隐 净慈寺 雷峰塔 花港观鱼 苏堤 黄龙 浙江大学"),
    ],
    "unserved": set(),
    "lines": [
        ("7路", "上城区",
         "杭州火车站 吴山广场 湖滨 龙翔桥 断桥 岳庙 曲院风荷 灵隐",
         None, hours("5:30-22:00", "2元")),
        ("4路", "西湖区",
         "武林广场 龙翔桥 湖滨 吴山广场 净慈寺 雷峰塔 花港观鱼 苏堤",
         None, hours("6:00-21:30", "2元")),
        ("15路", "西湖区",
         "浙江大学 黄龙 武林广场 凤起路 龙翔桥 湖滨 吴山广场 杭州火车站",
         None, hours("6:00-22:00", "2元")),
    ],
}

CITIES = [XIAMEN, QUANZHOU, FUZHOU, GUANGZHOU, SHENZHEN, HANGZHOU]

MIN_STOPS, MAX_STOPS = 8, 25


class DataError(Exception):
    pass


def letter_table():
    table = {}
    for letter, chars in INITIALS.items():
        for ch in chars:
            if ch in table and table[ch] != letter:
                raise DataError("character %s is listed under %s and %s" % (ch, table[ch], letter))
            table[ch] = letter
    return table


def build(cities):
    """Turns the tables into rows; raises DataError on inconsistent input."""
    letters = letter_table()
    # "station" holds (comment, rows) groups, the other tables plain rows.
    rows = {"province": [], "city": [], "area": [], "bus": [], "station": []}
    pids = {pid for pid, _ in PROVINCES}
    for pid, name in PROVINCES:
        rows["province"].append((pid, name))

    aid = 0
    for city in cities:
        cid, cname = city["cid"], city["name"]
        if city["pid"] not in pids:
            raise DataError("%s: unknown province %d" % (cname, city["pid"]))
        rows["city"].append((cid, city["pid"], cname))

        area_ids = {}
        for aname in city["areas"]:
            aid += 1
            area_ids[aname] = aid
            rows["area"].append((aid, city["pid"], cid, aname))

        # Stops: numbered in table order.
        sids, stop_groups = {}, []
        next_sid = city["sid_base"]
        for comment, names in city["stops"]:
            group = []
            for name in names.split():
                if name in sids:
                    raise DataError("%s: stop %s listed twice" % (cname, name))
                if name[0] not in letters:
                    raise DataError("%s: no index letter for %s (add %s to INITIALS)"
                                    % (cname, name, name[0]))
                sids[name] = next_sid
                group.append(name)
                next_sid += 1
            stop_groups.append((comment, group))

        # Lines: resolve stop names, collect which lines serve each stop.
        served = {name: set() for name in sids}
        line_names = set()
        next_bid = city["bid_base"]
        for lname, aname, go, back, remark in city["lines"]:
            if lname in line_names:
                raise DataError("%s: line %s listed twice" % (cname, lname))
            line_names.add(lname)
            if aname not in area_ids:
                raise DataError("%s %s: unknown district %s" % (cname, lname, aname))
            go = go.split()
            back = list(reversed(go)) if back is None else back.split()
            for direction in (go, back):
                if not MIN_STOPS <= len(direction) <= MAX_STOPS:
                    raise DataError("%s %s: %d stops in one direction, want %d-%d"
                                    % (cname, lname, len(direction), MIN_STOPS, MAX_STOPS))
                if len(set(direction)) != len(direction):
                    raise DataError("%s %s: a stop repeats within one direction" % (cname, lname))
                for name in direction:
                    if name not in sids:
                        raise DataError("%s %s: unknown stop %s" % (cname, lname, name))
                    served[name].add(next_bid)
            rows["bus"].append((next_bid, cid, area_ids[aname], lname,
                                line_list(sids[n] for n in go),
                                line_list(sids[n] for n in back), remark))
            next_bid += 1

        lonely = sorted(n for n, bids in served.items() if not bids and n not in city["unserved"])
        if lonely:
            raise DataError("%s: no line serves %s" % (cname, "、".join(lonely)))

        for comment, group in stop_groups:
            rows["station"].append(("%s · %s" % (cname, comment),
                                    [(sids[name], cid, name, line_list(sorted(served[name])),
                                      letters[name[0]]) for name in group]))
    for table, what in (("bus", "line"), ("station", "stop")):
        ids = [row[0] for row in rows[table]] if table == "bus" else \
              [row[0] for _, group in rows[table] for row in group]
        if len(set(ids)) != len(ids):
            raise DataError("two cities share %s ids: move a sid_base/bid_base" % what)
    return rows


def line_list(numbers):
    """"102|103|117|": every number followed by a bar."""
    return "".join("%d|" % n for n in numbers)


def sql_value(value):
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


def render(rows, cities):
    out = []
    emit = out.append
    emit("-- Kestrova sample city database.")
    emit("-- Generated by make_sample.py from its hand-written tables; edit those")
    emit("-- and regenerate instead of editing this file.")
    emit("--")
    emit("-- bus.line1 / bus.line2: stop ids (station.sid) of the outbound and the")
    emit("-- return run in riding order, each followed by '|'.  station.buses: ids of")
    emit("-- the lines serving the stop, ascending, same format.  station.areas: the")
    emit("-- stop's index letter.")
    emit("")
    emit("BEGIN TRANSACTION;")
    emit("")
    tables = [
        ("province", "pid integer, name text"),
        ("city", "cid integer, pid integer, name text"),
        ("area", "aid integer, pid integer, cid integer, name text"),
        ("bus", "bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text"),
        ("station", "sid integer, cid integer, name text, buses text, areas text"),
    ]
    for table, columns in tables:
        emit("DROP TABLE IF EXISTS %s;" % table)
    for table, columns in tables:
        emit("CREATE TABLE %s(%s);" % (table, columns))

    def insert(table, row):
        emit("INSERT INTO %s VALUES(%s);" % (table, ",".join(sql_value(v) for v in row)))

    emit("")
    emit("-- Provinces")
    for row in rows["province"]:
        insert("province", row)

    emit("")
    emit("-- Cities")
    for row in rows["city"]:
        insert("city", row)

    city_names = {c["cid"]: c["name"] for c in cities}
    area_names = {row[0]: row[3] for row in rows["area"]}

    emit("")
    emit("-- Districts (areas), grouped by city")
    current = None
    for row in rows["area"]:
        if row[2] != current:
            current = row[2]
            emit("-- %s" % city_names[current])
        insert("area", row)

    emit("")
    emit("-- Lines, grouped by city and district")
    current = None
    for row in rows["bus"]:
        key = (row[1], row[2])
        if key != current:
            current = key
            emit("-- %s · %s" % (city_names[row[1]], area_names[row[2]]))
        insert("bus", row)

    emit("")
    emit("-- Stops, grouped by city and neighbourhood")
    for comment, group in rows["station"]:
        emit("-- " + comment)
        for row in group:
            insert("station", row)

    emit("")
    emit("COMMIT;")
    return "\n".join(out) + "\n"


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=os.path.join(here, "Kestrova.sql"))
    args = parser.parse_args(argv)
    try:
        rows = build(CITIES)
    except DataError as error:
        print("make_sample: %s" % error, file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(render(rows, CITIES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
