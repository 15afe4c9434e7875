#pragma once
// What the group and entry frame tests share: an entry frame shown offscreen with a recording
// message service, a field list and model trees to load.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <string>

#include "RecordingMessageService.h"
#include "cls_SearchCriteriaList.h"
#include "frame_CriteriaGroup.h"
#include "frame_CriteriaRow.h"
#include "frame_SearchEntry.h"

// Frees what deleteLater left for the event loop.
inline void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline void AddField(TSearchFieldList& fields, const std::string& name, const std::string& title,
                     TKavlinSearchType type) {
  TSearchFieldObject* f = fields.NewField();
  f->FieldName = name;
  f->FieldTitle = title;
  f->SetSearchType(type);
}

// A text criterion on one of the standard fields.
inline TSearchCriteriaObj* AddText(TSearchGroupObj& group, const std::string& field, const std::string& value) {
  TSearchCriteriaObj* c = group.NewCriteria();
  c->PrimaryField = field;
  c->SearchType = KavlinSearchText;
  c->OperationType = sotContains;
  c->Criteria1 = TSearchValue::FromText(value);
  return c;
}

struct TEntryFixture {
  TRecordingMessageService Messages;
  std::unique_ptr<TSearchCriteriaEntry> Entry;

  TEntryFixture() {
    Entry = std::make_unique<TSearchCriteriaEntry>();
    Entry->setObjectName("Entry");
    Entry->SetMessageService(&Messages);
    Entry->resize(900, 600);
    TSearchFieldList& fields = Entry->SearchFields();
    fields.BeginUpdate();
    AddField(fields, "r.site", "Site", KavlinSearchText);
    AddField(fields, "r.make", "Make", KavlinSearchText);
    AddField(fields, "r.serial", "Serial", KavlinSearchText);
    AddField(fields, "r.swl", "Safe Working Load", KavlinSearchNumeric);
    AddField(fields, "r.due", "Next Due", KavlinSearchDate);
    fields.EndUpdate();
    Entry->show();
  }
  ~TEntryFixture() {
    Entry.reset();
    RunDeferredDeletes();
  }

  // Loads a copy of the tree into the entry, as the hosts' loads do.
  void Load(TSearchCriteriaList& tree) { Entry->SearchCriteria().LoadFromCriteriaList(tree); }
  TCriteriaGroup* Group(size_t i) const { return Entry->GroupList().at(i); }
};
