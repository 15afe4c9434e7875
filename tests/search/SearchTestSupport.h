/*
 * Builds criteria nodes and values in single expressions, and stands in for an editor when a node
 * wants its edited values. The posting request is counted, then passed to the test's callback with
 * the node to fill.
 */
#pragma once
// Small helpers shared by the criteria model's tests.

#include <string>

#include "cls_JsonHelpers.h"
#include "cls_SearchCriteriaList.h"

// A fake editor that posts the values it "shows" into its node.
template <class TNode>
class TFakeEditor : public ISearchEditor {
 public:
  // Stores the pointer only; registering the editor with the node is left to the test.
  explicit TFakeEditor(TNode* node) : Node(node) {}
  void PostEditValues() override {
    ++Posts;
    // Calling an empty std::function throws, so a test that only counts posts may leave Post
    // unset.
    if (Post) Post(*Node);
  }
  TNode* Node;
  int Posts = 0;
  std::function<void(TNode&)> Post;
};

inline double Date(const char* text) { return StrToDateTimeISO(text); }

inline TSearchCriteriaObj* AddCriteria(TSearchGroupObj& group, const std::string& field, TKavlinSearchType type,
                                       TSearchOpType op, TSearchValue v1 = {}, TSearchValue v2 = {}) {
  TSearchCriteriaObj* c = group.NewCriteria();
  c->PrimaryField = field;
  c->SearchType = type;
  c->OperationType = op;
  c->Criteria1 = std::move(v1);
  c->Criteria2 = std::move(v2);
  return c;
}

inline TSearchValue Text(std::string t) { return TSearchValue::FromText(std::move(t)); }
inline TSearchValue When(const char* t) { return TSearchValue::FromDateTime(Date(t)); }
inline TSearchValue Flag(bool b) { return TSearchValue::FromBoolean(b); }
