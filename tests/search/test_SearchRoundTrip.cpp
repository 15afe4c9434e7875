// Seeded random searches written and read back through both forms: equal apart from what each
// form is documented to lose.

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "SearchTestSupport.h"
#include "cls_Json.h"

namespace {

enum class TForm { Json, Xml };

class TRandomSearch {
 public:
  explicit TRandomSearch(unsigned seed) : fRandom(seed) {}

  void Fill(TSearchCriteriaList& list) {
    list.MatchType = Pick(2) ? mtAnyCriteria : mtAllCriteria;
    for (int i = Pick(4); i >= 0; --i) FillGroup(*list.NewSearchGroup(), 1);
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(fRandom); }

  std::string Word() {
    static const char* words[] = {"Site", "O'Neil", "a&b", "<tag>", "\"q\"", "caf\xC3\xA9", "50%_", "x y", ""};
    return words[Pick(9)];
  }

  TSearchValue Value(TKavlinSearchType type) {
    if (Pick(4) == 0) return {};
    switch (type) {
      case KavlinSearchDate: {
        static const char* relative[] = {"+3 D", "-1 Month", "Now", "+2 W", "N"};
        if (Pick(2)) return Text(relative[Pick(5)]);
        return TSearchValue::FromDateTime(static_cast<double>(Pick(80000) - 5000));
      }
      case KavlinSearchCheck: return Flag(Pick(2) == 1);
      default: return Text(Word());
    }
  }

  void FillCriteria(TSearchCriteriaObj& c) {
    static const char* fields[] = {"r.site", "r.due", "A&B", "x<y", "caf\xC3\xA9"};
    c.PrimaryField = fields[Pick(5)];
    if (Pick(3) == 0) c.SecondaryField = "COALESCE(r.a, 'b')";
    c.SearchType = static_cast<TKavlinSearchType>(Pick(KavlinSearchTypeCount));
    c.OperationType = static_cast<TSearchOpType>(Pick(SearchOpTypeCount));
    c.RuleLocked = Pick(2) == 1;
    // A field match on a date holds the other field's name, never a date.
    const bool dateMatch = c.SearchType == KavlinSearchDate &&
                           (c.OperationType == sotMatchesField || c.OperationType == sotDoesntMatchField);
    const auto value = [&] { return dateMatch ? (Pick(4) == 0 ? TSearchValue() : Text(fields[Pick(5)])) : Value(c.SearchType); };
    c.Criteria1 = value();
    c.Criteria2 = value();
    for (int i = Pick(3); i > 0; --i) {
      TSearchCriteriaOrObj* alt = c.NewOrItem();
      alt->Criteria1 = value();
      alt->Criteria2 = value();
    }
  }

  void FillGroup(TSearchGroupObj& g, int level) {
    g.MatchType = Pick(2) ? mtAnyCriteria : mtAllCriteria;
    for (int i = Pick(6); i > 0; --i) {
      if (level < 5 && Pick(4) == 0)
        FillGroup(*g.NewSearchGroup(), level + 1);
      else
        FillCriteria(*g.NewCriteria());
    }
  }

  std::mt19937 fRandom;
};

TJson DescribeValue(const TSearchValue& v) {
  return TJson::array({static_cast<int>(v.Kind()), v.IsDateTime() ? TJson(v.DateTime()) : TJson(v.AsText())});
}

// What the form keeps of a criterion: check values lose Data2; in XML the blank operators
// read neither values nor alternatives.
TJson DescribeCriteria(const TSearchCriteriaObj& c, std::optional<TForm> form) {
  const bool check = c.SearchType == KavlinSearchCheck;
  const bool blankXml = form == TForm::Xml && (c.OperationType == sotIsBlank || c.OperationType == sotIsNotBlank);
  auto pair = [&](const TSearchValue& a, const TSearchValue& b) {
    if (blankXml) return TJson::array({DescribeValue({}), DescribeValue({})});
    return TJson::array({DescribeValue(a), DescribeValue(form && check ? TSearchValue() : b)});
  };
  TJson alts = TJson::array();
  if (!blankXml)
    for (const auto& alt : c.OrList()) alts.push_back(pair(alt->Criteria1, alt->Criteria2));
  return {{"f", c.PrimaryField}, {"s", c.SecondaryField}, {"t", c.SearchType}, {"o", c.OperationType},
          {"l", c.RuleLocked},   {"v", pair(c.Criteria1, c.Criteria2)},          {"or", alts}};
}

// JSON keeps a group's criteria first, then its nested groups.
TJson DescribeGroup(const TSearchGroupObj& g, std::optional<TForm> form) {
  TJson children = TJson::array();
  for (int pass = 0; pass < (form == TForm::Json ? 2 : 1); ++pass) {
    for (const auto& child : g.ChildList()) {
      const bool isCriteria = child->ObjectType() == sTypeCriteria;
      if (form == TForm::Json && isCriteria != (pass == 0)) continue;
      children.push_back(isCriteria ? DescribeCriteria(static_cast<const TSearchCriteriaObj&>(*child), form)
                                    : DescribeGroup(static_cast<const TSearchGroupObj&>(*child), form));
    }
  }
  return {{"m", g.MatchType}, {"c", children}};
}

TJson Describe(const TSearchCriteriaList& list, std::optional<TForm> form) {
  TJson groups = TJson::array();
  for (const auto& g : list.Groups()) groups.push_back(DescribeGroup(*g, form));
  return {{"m", list.MatchType}, {"g", groups}};
}

}  // namespace

TEST(CriteriaRoundTrip, SeededRandomSearchesThroughJson) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    TSearchCriteriaList source;
    TRandomSearch(seed).Fill(source);
    TSearchCriteriaList back;
    back.MatchType = source.MatchType == mtAllCriteria ? mtAnyCriteria : mtAllCriteria;
    back.LoadFromJsonString(source.SaveToJsonString());
    ASSERT_EQ(Describe(back, std::nullopt), Describe(source, TForm::Json)) << "seed " << seed;
  }
}

TEST(CriteriaRoundTrip, SeededRandomSearchesThroughXml) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    TSearchCriteriaList source;
    TRandomSearch(seed).Fill(source);
    TSearchCriteriaList back;
    back.MatchType = source.MatchType == mtAllCriteria ? mtAnyCriteria : mtAllCriteria;
    const std::string xml = source.SaveToXMLString();
    back.LoadFromXMLString(xml);
    ASSERT_EQ(Describe(back, std::nullopt), Describe(source, TForm::Xml)) << "seed " << seed << "\n" << xml;
  }
}

TEST(CriteriaRoundTrip, TruncatedAndMutatedFiltersNeverCrash) {
  TSearchCriteriaList source;
  TRandomSearch(7).Fill(source);
  const std::string json = source.SaveToJsonString();
  const std::string xml = source.SaveToXMLString();
  std::mt19937 random(11);
  for (const std::string* text : {&json, &xml}) {
    for (size_t cut = 0; cut < text->size(); cut += 3) {
      TSearchCriteriaList list;
      try {
        if (text == &json)
          list.LoadFromJsonString(text->substr(0, cut));
        else
          list.LoadFromXMLString(text->substr(0, cut));
      } catch (const std::runtime_error&) {
      }
    }
    for (int i = 0; i < 2000; ++i) {
      std::string mutated = *text;
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
        mutated[random() % mutated.size()] = static_cast<char>(random() % 256);
      TSearchCriteriaList list;
      try {
        if (text == &json)
          list.LoadFromJsonString(mutated);
        else
          list.LoadFromXMLString(mutated);
      } catch (const std::runtime_error&) {
      }
      // Whatever loaded writes and renders without failing.
      TSearchFieldList fields;
      fields.NewField()->FieldName = "r.site";
      (void)list.SaveToXMLString();
      (void)list.SaveAsJson().dump(-1, ' ', false, TJson::error_handler_t::replace);
      (void)list.AsSQL(fields);
    }
  }
}

namespace {

// The document reader alone: what LoadFromXMLString does with a text its own writer did not
// write.
void LoadThroughDocument(TSearchCriteriaList& list, const std::string& text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result || !doc.document_element())
    throw ESearchCriteriaError(std::string("The search criteria are not valid XML: ") + result.description());
  list.LoadFromXML(doc.document_element());
}

// What a load leaves: the error's text, or the list with its match type and load events.
std::string Outcome(const std::string& text, bool throughDocument) {
  TSearchCriteriaList list;
  list.MatchType = mtAnyCriteria;
  list.NewSearchGroup()->NewCriteria()->PrimaryField = "kept";
  int events = 0;
  list.OnSearchLoadBegin = [&](TSearchCriteriaList*) { ++events; };
  list.OnSearchLoadEnd = [&](TSearchCriteriaList*) { ++events; };
  try {
    if (throughDocument)
      LoadThroughDocument(list, text);
    else
      list.LoadFromXMLString(text);
  } catch (const std::runtime_error& e) {
    return std::string("error: ") + e.what() + " events " + std::to_string(events) + " " +
           Describe(list, std::nullopt).dump(-1, ' ', false, TJson::error_handler_t::replace);
  }
  return "events " + std::to_string(events) + " " +
         Describe(list, std::nullopt).dump(-1, ' ', false, TJson::error_handler_t::replace);
}

}  // namespace

// The writer's own texts are read without a document: whatever that reading accepts must come
// out exactly as the document reader reads it, and whatever it refuses goes to the document
// reader. Written texts, texts cut short, texts with bytes changed and texts with pieces of
// XML put in where the direct reading has to tell them apart.
TEST(CriteriaRoundTrip, DirectXmlReadingAgreesWithTheDocument) {
  using namespace std::string_view_literals;
  static constexpr std::string_view pieces[] = {
      "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#9;", "&#65;", "&x;", "&", " ", "\t", "\r\n", "\"", "'", "/>",
      ">", "<", "<!-- c -->", "<x/>", "\xC3", "\xFF", "\0"sv, "<OrCriteria/>", "<OrCriteria Data1=\"2\"></OrCriteria>",
      " Data1=\"1\"", " Data2=\"2024-02-30\"", " DataType=\"Date\"", " Version=\"4\"", " Other=\"x\"",
      "<SearchGroup/>", "</SearchGroup>", "<SearchItem FieldName=\"n\"/>", "<searchitem/>",
      "<SearchGroup MatchType=\"any\">", "Version=\"04\"", "Version=\"5\"", "?>", "<?xml version=\"1.0\"?>"};
  std::mt19937 random(23);
  auto agree = [&](const std::string& text) {
    if (text.empty()) return;
    ASSERT_EQ(Outcome(text, false), Outcome(text, true)) << text;
  };
  for (unsigned seed = 1; seed <= 60; ++seed) {
    TSearchCriteriaList source;
    TRandomSearch(seed).Fill(source);
    const std::string xml = source.SaveToXMLString();
    agree(xml);
    agree(xml.substr(std::string_view(xml).find("<SearchItems")));
    for (size_t cut = 1; cut < xml.size(); cut += 1 + xml.size() / 40) agree(xml.substr(0, cut));
    for (int i = 0; i < 150; ++i) {
      std::string mutated = xml;
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
        const size_t at = random() % mutated.size();
        switch (random() % 3) {
          case 0: mutated[at] = static_cast<char>(random() % 256); break;
          case 1: mutated.erase(at, 1 + random() % 6); break;
          default: mutated.insert(at, pieces[random() % std::size(pieces)]); break;
        }
        if (mutated.empty()) mutated = xml;
      }
      agree(mutated);
    }
  }
  // The value scan reads many bytes at a time: an escape, a control byte or a markup byte at
  // every place of values of every length up to a few reads long, and at the text's end.
  static constexpr std::string_view marks[] = {"&amp;", "&lt;", "&quot;", "\x01", "\t", "\n", "\x1F", "<", ">", "\xC3\xA9", " ", "\"x", "&"};
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (std::string_view mark : marks) {
        std::string value(length, 'v');
        value.insert(at, mark);
        const std::string head = R"(<SearchItems MatchType="All" Version="4"><SearchGroup MatchType="All">)"
                                 R"(<SearchItem FieldName=")";
        const std::string text = head + value + R"(" KavlinSearchType="KavlinSearchText"/></SearchGroup></SearchItems>)";
        agree(text);
        agree(text.substr(0, head.size() + at + mark.size()));
      }
    }
  }
  // Nesting at and beyond the cap, and a bad date, in the writer's own form.
  for (int levels : {MaxSearchGroupDepth, MaxSearchGroupDepth + 1}) {
    TSearchCriteriaList deep;
    TSearchGroupObj* g = deep.NewSearchGroup();
    for (int i = 1; i < levels; ++i) g = g->NewSearchGroup();
    AddCriteria(*g, "r.due", KavlinSearchDate, sotIsExactly, When("2024-02-29"));
    const std::string xml = deep.SaveToXMLString();
    agree(xml);
    std::string bad = xml;
    bad.replace(bad.find("2024-02-29"), 10, "2024-02-30");
    agree(bad);
  }
}
