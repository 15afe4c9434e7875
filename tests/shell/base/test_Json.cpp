/*
 * Checks that JSON values are read through dotted paths and that parsing reports bad text as an
 * empty optional. Int and Str answer a wrongly typed member with their fallback, while Arr, Obj
 * and Find answer with a null pointer.
 */
#include <gtest/gtest.h>

#include "cls_Json.h"

TEST(Json, ReadsDottedPathsAndTreatsWrongTypesAsMissing) {
  const TJson doc = TJson::parse(R"({"userInfo":{"userId":7,"name":"Ann","flag":true,"ratio":2.0,
      "text":"12","half":1.5,"list":[1],"sub":{"x":1}},"top":"t"})");
  EXPECT_EQ(Json::Int(doc, "userInfo.userId"), 7);
  // 2.0 is whole and reads as 2; 1.5 has no exact integer, so the fallback -1 comes back.
  EXPECT_EQ(Json::Int(doc, "userInfo.ratio"), 2);
  EXPECT_EQ(Json::Int(doc, "userInfo.half", -1), -1);
  EXPECT_EQ(Json::Int(doc, "userInfo.text", -1), -1);
  EXPECT_EQ(Json::Str(doc, "userInfo.name"), "Ann");
  EXPECT_EQ(Json::Str(doc, "userInfo.userId", "none"), "none");
  EXPECT_TRUE(Json::Bool(doc, "userInfo.flag"));
  EXPECT_FALSE(Json::Bool(doc, "userInfo.userId"));
  EXPECT_DOUBLE_EQ(Json::Dbl(doc, "userInfo.half"), 1.5);
  EXPECT_NE(Json::Arr(doc, "userInfo.list"), nullptr);
  EXPECT_EQ(Json::Arr(doc, "userInfo.sub"), nullptr);
  EXPECT_NE(Json::Obj(doc, "userInfo.sub"), nullptr);
  // "top" holds a string, so the path cannot go on below it.
  EXPECT_EQ(Json::Find(doc, "top.x"), nullptr);
  EXPECT_EQ(Json::Find(doc, "missing.x"), nullptr);
  EXPECT_EQ(Json::Str(TJson::array(), "a"), "");
}

TEST(Json, TryParseNeverThrows) {
  EXPECT_FALSE(Json::TryParse("{\"a\":").has_value());
  EXPECT_FALSE(Json::TryParse("<html>").has_value());
  ASSERT_TRUE(Json::TryParse("{\"b\":1,\"a\":2}").has_value());
  EXPECT_EQ(Json::TryParse("{\"b\":1,\"a\":2}")->begin().key(), "b");  // member order kept
}
