#include "TStationList.h"

#include "LineListText.h"

namespace kestrova {

void TStationList::LoadFromText(std::string_view text)
{
    for (const std::string& piece : SplitLineList(text)) {
        if (piece.empty())
            continue;
        Add().ID = StrToInt(piece);
    }
}

} // namespace kestrova
