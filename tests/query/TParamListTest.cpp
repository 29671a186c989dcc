/*
 * Checks how KEY=VALUE texts are split and looked up without regard to letter case, the first
 * match winning.
 */
#include "query/TParamList.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(TParamList, ValuesFollowTheFirstMatchingKey)
{
    TParamList params;
    params.Add("mudi=B");
    // Only the first equals sign splits, so the value is "a=b==".
    params.Add("Chufa=a=b==");
    params.Add("no equals sign");
    params.Add("Mudi=second");
    params.Add("=orphan");
    EXPECT_EQ(params.Values("Chufa"), "a=b==");
    EXPECT_EQ(params.Values("MUDI"), "B");
    EXPECT_EQ(params.Values("Station"), "");
    EXPECT_EQ(params.Values(""), "orphan");
    params.Add("Line", "1路 'x'");
    EXPECT_EQ(params.Values("line"), "1路 'x'");
}

} // namespace
} // namespace kestrova
