#pragma once
// Shared pieces of the grid view tests: a recording message target, a configured view and a
// generator of report replies.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "cls_GridColumnChooser.h"
#include "cls_GridHelper.h"
#include "cls_GridReportLink.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_Messages.h"
#include "ReplyGenerator.h"

namespace GridTest {

class TRecorder : public IScreenMessageTarget {
 public:
  std::vector<int> Posted;
  void PostMessageToForm(int message, intptr_t, intptr_t) override { Posted.push_back(message); }
};

// The column configuration of a report list, as the service sends it.
inline TJson ReportConfig(const char* groupFields, const char* listFields) {
  TJson config = TJson::parse(R"({"availableFields":[
    {"fieldTitle":"Report","sqlDataType":"Text","jsonBinding":"reportGuid"},
    {"fieldTitle":"Id","sqlDataType":"Integer","jsonBinding":"reportId"},
    {"fieldTitle":"Site","sqlDataType":"Text","jsonBinding":"site"},
    {"fieldTitle":"Item","sqlDataType":"Text","jsonBinding":"item","editorType":"KavlinEditMemo"},
    {"fieldTitle":"Due","sqlDataType":"DateTime","jsonBinding":"due","searchType":"KavlinSearchDate","alignment":"taCenter"},
    {"fieldTitle":"Type","sqlDataType":"Integer","jsonBinding":"reportType"},
    {"fieldTitle":"Cost","sqlDataType":"Decimal","jsonBinding":"cost","calculationSql":"a*b"},
    {"fieldTitle":"Notes","sqlDataType":"Binary","jsonBinding":"notes"},
    {"fieldTitle":"Flag","sqlDataType":"Boolean","jsonBinding":"flag"},
    {"fieldTitle":"Odd","sqlDataType":"Geometry","jsonBinding":"odd"}]})");
  if (groupFields) config["groupFields"] = TJson::parse(groupFields);
  if (listFields) config["listFields"] = TJson::parse(listFields);
  return config;
}


// A grid with one level converted, its data source, the helper's events and a configuration.
struct TGridFixture {
  TGridStyles Styles;
  TGridHelper Helper{&Styles};
  TRecorder Recorder;
  TGridLookSettings Settings;
  std::unique_ptr<TcxKavlinGrid> Grid;
  TcxKavlinGridTableView* View = nullptr;
  TKavlinJsonDataSource* Source = nullptr;

  explicit TGridFixture(const TJson& config, TDesignedTableView design = {}) {
    Helper.SetMessageTarget(&Recorder);
    Helper.SetLookSettings(&Settings);
    Grid = std::make_unique<TcxKavlinGrid>();
    Grid->resize(800, 600);
    TcxKavlinGridLevel* level = Grid->AddLevel("cxGrid1Level1", "Reports");
    if (design.Name == "TableView") design.Name = "cxGrid1TableView1";
    ConvertToKavlinGridView(Grid.get(), level, design, View);
    Source = new TKavlinJsonDataSource();
    Source->SetKeyPath("reportGuid");
    View->SetDataSource(Source);
    View->SetKeyFields("reportGuid");
    Helper.SetCommonEvents(*View);
    Helper.ConfigureGrid(*View, config);
  }
  void Load(TJson reply, const char* member = "reportsList") {
    View->BeginUpdate();
    Source->TakeData(reply, member);
    View->EndUpdate();
    View->UpdateActiveBindings();
  }
  void Load(const char* text) { Load(TJson::parse(text)); }
  void Load(const std::string& text) { Load(TJson::parse(text)); }
  TcxKavlinGridColumn& Col(const char* path) { return *View->GetColumnByBinding(path); }
  QModelIndex Top(int row) const { return View->GridModel()->index(row, 0); }
};

}  // namespace GridTest
