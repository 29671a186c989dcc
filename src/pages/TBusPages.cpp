#include "pages/TBusPages.h"

#include "pages/PageFrame.h"
#include "pages/PageText.h"
#include "transit/TBusDAL.h"

namespace kestrova {

using frame::AppendAreaList;
using frame::AppendLetterBar;
using frame::AppendLineBlocks;

TBusPages::TBusPages(TBusDAL& store, std::string appPath)
    : FStore(store)
    , FAppPath(std::move(appPath))
{
}

std::string TBusPages::StyleLink() const
{
    return frame::StyleLink(FAppPath + "data/style.css");
}

// ---------------------------------------------------------------- lines tab

std::string TBusPages::ViewLineIndex()
{
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += "<title>公交查询（首页）</title></head>";
    page += "<body scroll=no onKeyDown = \"_b()\">";
    page += "<script>";
    page += "function setvalue(){";
    page += "var b=\"\";b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);";
    page += "}function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoViewSearchLine(b);}}</script>";
    page += "\t<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "<div class=\"wenben\"  style=\"width: 410px;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">线路：</span>";
    page += "\t<input id=\"_line\" name=\"\" type=\"text\"  style=\" height:20px;float:left; width:250px;\"/>";
    page += "        <button class=\"chaxun\"  onclick=\"setvalue()\"></button>";
    page += "             <div class=\"clear\"></div>";
    page += "                </div>        </div>";
    page += "          <div class=\"box02\">";
    AppendLetterBar(page);
    AppendAreaList(page, areas);
    page += " </div></div>  </div></body></html>";
    return page;
}

std::string TBusPages::ViewLineArea(const std::string& area)
{
    const TBusLineList lines = FStore.GetLineFromArea(area);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += "<title>公交线路区域查询</title></head><script>function setvalue(){var b=document.getElementById "
            "('_line').value;";
    page += "window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13 )if ( b!='') window.external.DoViewSearchLine(b);}</script><body scroll=no "
            "onKeyDown = \"_b()\">";
    page += "<div class=\"wrap\">";
    page += "        <div class=\"main\" style=\"background:none; overflow-x:hidden;\">";
    page += "           <div class=\"box01\">";
    page += "           \t\t<button class=\"fanhui\" onclick=\"window.external.DoLineIndex()\">返回索引页</button>";
    page += "            \t<div class=\"wenben\"  style=\"width: 410px;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">线路：</span>";
    page += "        \t  <input id=\"_line\" name=\"\" type=\"text\" style=\" height:20px;float:left; "
            "width:250px;\"/>";
    page += "                  <button class=\"chaxun\" onclick=\"setvalue()\"></button>";
    page += "              <div class=\"clear\"></div>      </div> ";
    page += " <div class=\"fangan\" style=\"height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid "
            "#E3E9EF; margin-top:30px; padding-left:5px;\">";
    page += " <div class=\"xl\">";
    page += Fill("<h3>%s</h3>", {HtmlText(area)});
    page += "<ul>";
    for (const TBusLine& line : lines) {
        page += Fill("<li><a href=\"javascript:void(0);\" onclick=\"window.external.DoViewLine('%s')\">%s</a></li>",
                     {ScriptArg(line.Name), HtmlText(line.Name)});
    }
    page += "  <div class=\"clear\"></div></ul> </div> </div> </div>   </div> </body> </html>";
    return page;
}

namespace {

// Main and box01 with the back button, the labelled input and the search
// button: shared by the line page and the line search page.
void AppendLineSearchBox(std::string& page)
{
    page += "        <div class=\"main\" style=\"background:none;\">            <div class=\"box01\">";
    page += "\t<button class=\"fanhui\" onclick=\"window.external.DoLineIndex()\">返回索引页</button>";
    page += "        \t<div class=\"wenben\"  style=\"width: 410px;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">线路：</span>";
    page += "       \t  <input id=\"_line\" name=\"\" type=\"text\" style=\" height:20px;float:left; "
            "width:250px;\"/>";
    page += "                    <button class=\"chaxun\" onclick=\"setvalue()\"></button>  <div "
            "class=\"clear\"></div>";
}

constexpr const char* LineBlocksEnd = " </div>        </div>    </div></body></html>";

} // namespace

std::string TBusPages::ViewLine(const std::string& line)
{
    const TBusLineList lines = FStore.GetLine(line);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += "<title>公交查询(搜索路线)</title></head><body scroll=no onKeyDown = \"_b()\"><script>function "
            "setvalue(){var b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);}function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13 ) if (b!='') window.external.DoViewSearchLine(b);}</script><div class=\"wrap\">";
    AppendLineSearchBox(page);
    page += "              </div>            </div>           <div class=\"fangan\" "
            "style=\"height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; "
            "padding-left:5px;\">";
    AppendLineBlocks(page, lines);
    page += LineBlocksEnd;
    return page;
}

std::string TBusPages::SearchLine(const std::string& line)
{
    const TBusLineList lines = FStore.SearchLine(line);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += "<title>公交查询(搜索路线)</title></head><body scroll=no onKeyDown = \"_b()\"><script>function "
            "setvalue(){var b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13) if( b!='') window.external.DoViewSearchLine(b);}";
    page += "</script><div class=\"wrap\">";
    AppendLineSearchBox(page);
    page += "              </div>            </div>           <div class=\"fangan\" style=\"height:250px; "
            "overflow-x:hidden;overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; padding-left:5px;\">";
    if (lines.IsEmpty())
        page += Fill("<h2>没找到和<b> %s </b>有关的线路</h2>", {HtmlText(line)});
    else
        AppendLineBlocks(page, lines);
    page += LineBlocksEnd;
    return page;
}

// ----------------------------------------------------------------- stops tab

std::string TBusPages::ViewStationIndex()
{
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += "<title>公交站点查询（首页）</title></head>";
    page += "<body scroll=no onKeyDown = \"_b()\">";
    page += "<script>";
    page += "function setvalue(){";
    page += "var b=\"\";b=document.getElementById ('_station').value;";
    page += "window.external.DoSearchStation(b);";
    page += "}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "\t<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "<div class=\"wenben\"  style=\"width: 410px;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">站点：</span>";
    page += "\t<input id=\"_station\" name=\"\" type=\"text\"  style=\" height:20px;float:left; width:250px;\"/>";
    page += "        <button class=\"chaxun\"  onclick=\"setvalue()\"></button>";
    page += "             <div class=\"clear\"></div>";
    page += "                </div>        </div>";
    page += "          <div class=\"box02\">";
    AppendLetterBar(page);
    AppendAreaList(page, areas);
    page += " </div></div>  </div></body></html>";
    return page;
}

std::string TBusPages::ViewStation(const std::string& zd)
{
    const TBusLineList lines = FStore.GetStationLine(zd);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += "<title>公交查询(搜索站点)</title></head><script>";
    page += "function setvalue(){var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "<body scroll=no onKeyDown = \"_b()\">\t<div class=\"wrap\">        <div class=\"main\" "
            "style=\"background:none;\">   <div class=\"box01\">";
    page += "<button class=\"fanhui\" onclick=\"window.external.DoStationIndex()\">返回索引页</button>";
    page += "<div class=\"wenben\"  style=\"width: 410px;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">站点：</span> <input id=\"_station\" name=\"\" type=\"text\" style=\" "
            "height:20px;float:left; width:250px;\"/>";
    page += "<button class=\"chaxun\" onclick=\"setvalue()\"></button> <div class=\"clear\"></div>    </div>   </div>";
    page += " <div class=\"fangan\" style=\"height:250px; overflow-x:hidden;overflow-y:scroll; border:1px solid "
            "#E3E9EF; margin-top:-1px; padding-left:5px;\">";
    AppendLineBlocks(page, lines, zd);
    page += LineBlocksEnd;
    return page;
}

std::string TBusPages::SearchStation(const std::string& zd)
{
    const TStationList stations = FStore.SearchStation(zd);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += "<title>公交查询（首页）</title></head><script>function setvalue(){";
    page += "var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += " <body scroll=no onKeyDown = \"_b()\">\t<div class=\"wrap\"> <div class=\"main\"> <div "
            "class=\"box01\">";
    page += " <button class=\"fanhui\" onclick=\"window.external.DoStationIndex()\">返回索引页</button>";
    page += "<div style=\"width: 410px;\" class=\"wenben\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">站点：</span>";
    page += "<input type=\"text\" style=\" height:20px;float:left; width:250px;\" name=\"\" id=\"_station\"> "
            "<button onclick=\"setvalue()\" class=\"chaxun\"></button>";
    page += "<div class=\"clear\"></div>  </div>  </div><div class=\"box02\">    <div class=\"nofound\">";
    page += Fill("<p>和<b>%s</b>相似的站点：", {HtmlText(zd)});
    for (const TStation& station : stations) {
        page += "<a  href=\"javascript:void(0);\" onclick=\"window.external.DoViewStation('";
        AppendScriptArg(page, station.Name);
        page += "')\">";
        AppendHtmlText(page, station.Name);
        page += "</a>";
    }
    page += "</p>";
    page += Fill("<p>一共为您找到<span>%d</span> 个和<b>%s</b> 相似的公交站点</p>",
                 {std::to_string(stations.Count()), HtmlText(zd)});
    page += "</div>   </div>    </div></div></body></html>";
    return page;
}

std::string TBusPages::ViewGJLetter(const std::string& letter)
{
    const TStationList stations = FStore.GetStationFromLetter(letter);
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += "<title>公交查询（首页）</title>";
    page += "</head><script>function setvalue(){";
    page += "      var b=document.getElementById ('_Station').value;\t  window.external.DoSearchStation(b);  }";
    page += "function _b(){var b=document.getElementById ('_Station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "<body onKeyDown = \"_b()\">";
    page += "<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "            \t<div style=\"width: 410px;\" class=\"wenben\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">站点：</span>";
    page += "            \t  <input type=\"text\" style=\" height:20px;float:left; width:250px;\" name=\"\" "
            "id=\"_Station\">";
    page += "                    <button onclick=\"setvalue()\" class=\"chaxun\"></button>";
    page += "                <div class=\"clear\"></div>";
    page += "              </div>         </div>";
    page += "<div class=\"box02\">            \t<div class=\"zd\">";
    page += "                \t<h3>公交站点:</h3>              <ul>";
    // The first entry of this bar is indented two spaces less than the rest.
    bool first = true;
    for (const char c : frame::Letters) {
        const std::string l(1, c);
        page += Fill(first ? "                  \t<li><a href=\"javascript:void(0);\" "
                             "onclick=\"window.external.DoGJLetter('%s')\">%s</a></li>"
                           : "                    \t<li><a href=\"javascript:void(0);\" "
                             "onclick=\"window.external.DoGJLetter('%s')\">%s</a></li>",
                     {l, l});
        first = false;
    }
    page += "<div class=\"clear\"></div>      </ul>         </div>       <div class=\"zimu\" >";
    for (const TStation& station : stations) {
        page += "<a href=\"javascript:void(0);\" onclick=\"window.external.DoViewStation('";
        AppendScriptArg(page, station.Name);
        page += "')\">";
        AppendHtmlText(page, station.Name);
        page += "</a>";
    }
    page += "</div>       </div>    </div></div></body></html>";
    return page;
}

// ------------------------------------------------------------- transfers tab

namespace {

constexpr const char* TransferScriptStart = "<title>公交查询（首页）</title></head><script>function setvalue(){";
constexpr const char* TransferSetValue =
    "var a=document.getElementById ('_chufa').value;var b=document.getElementById "
    "('_mudi').value;window.external.DoSearchHC(a,b);";

void AppendGetRadio(std::string& page)
{
    page += "} function getradio(){var chufa= document.getElementsByName('real_startstate'); for(var "
            "i=0;i<chufa.length;i++){";
    page += " if(chufa[i].checked) var a = chufa[i].value; }";
    page += "var mudi= document.getElementsByName('real_endstate'); for(var i=0;i<mudi.length;i++){";
    page += " if(mudi[i].checked) var b = mudi[i].value; }window.external.DoViewHc(a,b);}";
}

void AppendNoTrip(std::string& page)
{
    page += " <div class=\"wuhc\">    \t<div class=\"wushuj\">    \t<div class=\"wenzi\">";
    page += "  <p>1.您要查询的路线要转三次车以上，本站只提供两次转车，  如有不便，请见谅！</p>";
    page += "\t<p>2.没有熟人准确的站点名称，你可以从输入提示站点中选取站点来查询。 </p>";
    page += " </div> </div></div> </div>    </div> </body></html> ";
}

// A link in a trip plan: the script call that opens the name, then the name.
void AppendTripLink(std::string& page, std::string_view call, const std::string& name)
{
    page += "<span><a href=\"javascript:void(0);\" onclick=\"window.external.";
    page += call;
    page += "('";
    AppendScriptArg(page, name);
    page += "')\">";
    AppendHtmlText(page, name);
    page += "</a></span>";
}

void AppendStationLink(std::string& page, const std::string& name)
{
    AppendTripLink(page, "DoViewStation", name);
}

void AppendLineLink(std::string& page, const std::string& name)
{
    AppendTripLink(page, "DoViewLine", name);
}

} // namespace

std::string TBusPages::ViewHCIndex()
{
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart;
    page += TransferSetValue;
    page += "}function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}}</script>";
    page += "<body scroll=no  onKeyDown = \"_b()\"><div class=\"wrap\"> <div class=\"main\"> <div class=\"box01\">";
    page += "  \t<div style=\"width:540px;\" class=\"wenben\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">出发地：</span>";
    page += "<input id=\"_chufa\" type=\"text\" style=\" height:20px; float:left;\" name=\"\"><span "
            "style=\"float:left;line-height:25px; font-weight:bold;margin-left:5px;\">目的地：</span>";
    page += "<input id=\"_mudi\" type=\"text\" style=\" height:20px; margin-left:5px;float:left;\" "
            "name=\"\"><button class=\"chaxun\" onclick=\"setvalue()\"></button>  <div class=\"clear\"></div>";
    page += " </div>  </div>      <div class=\"box02\">";
    AppendLetterBar(page);
    AppendAreaList(page, areas);
    page += " </div></div>  </div></body></html>";
    return page;
}

std::string TBusPages::ViewSearchHC(const std::string& chufa, const std::string& mudi)
{
    const TStationList starts = FStore.SearchStation(chufa);
    const TStationList ends = FStore.SearchStation(mudi);
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart;
    page += TransferSetValue;
    AppendGetRadio(page);
    page += "function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if  (b!='') { window.external.DoSearchHC(a,b);}}</script>";
    page += "<body scroll=no  onKeyDown = \"_b()\">  <div class=\"wrap\"><div class=\"main\" "
            "style=\"background:none;\"><div class=\"box01\">";
    page += "<div class=\"wenben\" style=\"width:100%;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">起点站：</span>";
    page += "<input id=\"_chufa\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/>";
    page += "<span style=\"float:left;line-height:25px; font-weight:bold; padding-left:10px;\">终点站：</span>";
    page += "<input id=\"_mudi\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/>";
    page += "<button class=\"chaxun\" onclick=\"setvalue()\" style=\" float:left; margin-left:5px;\"></button>";
    page += "<button onclick=\"window.external.DoViewHcIndex()\" class=\"fanhui\" "
            "style=\"margin-top:-2px;\">返回索引页</button>";
    page += " <div class=\"clear\"></div> </div> </div>";
    if (starts.IsEmpty() || ends.IsEmpty()) {
        AppendNoTrip(page);
        return page;
    }
    page += "<div class=\"huanchen\" style=\"overflow-x:hidden; overflow-y:scroll;\"> <table align=\"center\" "
            "width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\" padding-left:0px;\">";
    page += " <form action=\"/bus/results.htm\" method=\"get\" name=\"form1\"></form> <tbody><tr>";
    page += Fill(" <td>为您查找到与<font class=\"hong\">  %s </font> 和<font class=\"hong\">  %s  "
                 "</font>相似的一些站点,请您确认一下您要换乘的准确站点。 <br><div "
                 "class=\"huoc\"><b>起点站：</b><ul>",
                 {HtmlText(chufa), HtmlText(mudi)});
    const auto appendRadios = [&page](const TStationList& stations, const char* checkedFragment,
                                      const char* otherFragment) {
        bool first = true;
        for (const TStation& station : stations) {
            page += Fill(first ? checkedFragment : otherFragment, {HtmlText(station.Name), HtmlText(station.Name)});
            first = false;
        }
    };
    appendRadios(starts, "<li><input type=\"radio\" checked=\"checked\" value=\"%s\" name=\"real_startstate\">%s</li>",
                 "<li><input type=\"radio\"  value=\"%s\" name=\"real_startstate\">%s</li>");
    page += "  </ul> <b>终点站：</b>   <ul>";
    appendRadios(ends, "<li><input type=\"radio\" checked=\"checked\" value=\"%s\" name=\"real_endstate\">%s</li>",
                 "<li><input type=\"radio\"  value=\"%s\" name=\"real_endstate\">%s</li>");
    page += "<div class=\"clear\"></div>  </ul></div><button class=\"fanhui\" onclick=\"getradio()\">换乘</button>";
    page += "</td>      </tr>  </tbody></table>\t</div>        </div>   </div></body></html>";
    return page;
}

std::string TBusPages::ViewHC(const std::string& chufa, const std::string& mudi)
{
    const TBusLineList direct = FStore.SearchHC1(chufa, mudi);
    const THCInfoList plans = direct.IsEmpty() ? FStore.SearchHC2(chufa, mudi) : THCInfoList{};
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart;
    page += TransferSetValue;
    AppendGetRadio(page);
    page += "function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}}";
    page += "</script><body scroll=no  onKeyDown = \"_b()\"><div class=\"wrap\"> <div class=\"main\"  style=\" "
            "background-image:none;\">    <div class=\"box01\">";
    page += "\t<div class=\"wenben\" style=\"width:540px; float:left;\"><span style=\"float:left;line-height:25px; "
            "font-weight:bold;\">出发地：</span>";
    page += "<input id=\"_chufa\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/><span "
            "style=\"float:left;line-height:25px; font-weight:bold;margin-left:5px;\">目的地：</span>";
    page += "<input id=\"_mudi\" name=\"\" type=\"text\" style=\" height:20px; margin-left:5px;float:left;\"/>";
    page += "<button onclick=\"setvalue()\" class=\"chaxun\"></button> <div class=\"clear\"></div> </div>";
    page += "<button onclick=\"window.external.DoViewHcIndex()\"class=\"fanhui\">返回索引页</button> <div "
            "class=\"clear\"></div> </div>";

    const std::string from = HtmlText(chufa);
    const std::string to = HtmlText(mudi);
    if (!direct.IsEmpty()) {
        page += "   <div class=\"fangan\" style=\" color:#2489b0;\">";
        page += Fill("<h2>由“%s”到“%s”共<b b style=\" color:#F00;\">%d</b>种乘车方案:</h2><div class=\"hcResult\">",
                     {from, to, std::to_string(direct.Count())});
        page += "<div><b>直达方案</b>";
        for (const TBusLine& line : direct) {
            page += Fill(" <p>在 <span><a href=\"javascript:void(0);\" "
                         "onclick=\"window.external.DoViewStation('%s')\">%s</a></span>",
                         {ScriptArg(chufa), from});
            page += "【坐】";
            AppendLineLink(page, line.Name);
            page += "【直达】";
            AppendStationLink(page, mudi);
            page += "</p> ";
        }
        page += "</div>";
        page += "</div> </div>    </div></body></html>";
    } else if (!plans.IsEmpty()) {
        page += "   <div class=\"fangan\" style=\" color:#2489b0;\">";
        page += Fill("<h2>由“%s”到“%s”共%d种乘车方案:</h2><div class=\"hcResult\">",
                     {from, to, std::to_string(plans.Count())});
        page += "<div><b>转车方案</b>";
        // Room for every plan at once: the busiest trips list thousands.
        std::size_t room = page.size() + 1024;
        for (const THCInfo& plan : plans)
            room += 560 + 2 * (chufa.size() + mudi.size() + plan.StartLine.Name.size() + plan.HCStation.Name.size()
                               + plan.EndLine.Name.size());
        page.reserve(room);
        // Every plan starts at the same stop.
        const std::string start = Fill("<p>在<span><a href=\"javascript:void(0);\" "
                                       "onclick=\"window.external.DoViewStation('%s')\">%s</a></span>",
                                       {ScriptArg(chufa), from});
        for (const THCInfo& plan : plans) {
            page += start;
            page += "【坐】";
            AppendLineLink(page, plan.StartLine.Name);
            page += "到";
            AppendStationLink(page, plan.HCStation.Name);
            page += "【换乘】";
            AppendLineLink(page, plan.EndLine.Name);
            page += "到";
            AppendStationLink(page, mudi);
            page += "</p>";
        }
        page += "</div></div>";
        page += "</div> </div>    </div></body></html>";
    } else {
        AppendNoTrip(page);
    }
    return page;
}

} // namespace kestrova
