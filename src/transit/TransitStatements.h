#pragma once

#include <string>

namespace kestrova::stmt {

// The SELECT statements of the literal store, word for word. The fast store
// asks SQLite how it plans each of them, so that it hands out rows in the
// same order as the statement would.
inline constexpr const char* AreaOfCity = "select * from area where cid=?";
inline constexpr const char* LineByName = "select bid,name,line1,line2,other from bus where cid=? and name=?";
inline constexpr const char* LineLike = "select bid,name,line1,line2,other from bus where cid=? and name like ?";
inline constexpr const char* LinesOfArea =
    "select bus.* from bus inner join area on bus.aid=area.aid where bus.cid=? and area.name=?";
inline constexpr const char* LineByID = "select * from bus where cid=? and bid=?";
inline constexpr const char* LineInAnyCity = "select * from bus where bid=?";
inline constexpr const char* StationByName = "select * from station where cid=? and name=?";
inline constexpr const char* StationLike = "select * from station where cid=? and name like ?";
inline constexpr const char* StationByLetter = "select * from station where cid=? and areas=?";
inline constexpr const char* StationByID = "select * from station where cid=? and sid=?";
inline constexpr const char* StationNameByID = "select * from station where cid=? and sid =?";

// The parameter of the LIKE statements: the key anywhere in the name.
inline std::string LikePattern(const std::string& key)
{
    return "%" + key + "%";
}

} // namespace kestrova::stmt
