#pragma once
// Shared pieces of the grid view tests: a recording message target, a configured view whose
// model runs under Qt's model tester, and a generator of report replies.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cls_GridColumnChooser.h"
#include "cls_GridHelper.h"
#include "cls_GridReportLink.h"
#include "cls_Json.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_Messages.h"
#include "ReplyGenerator.h"

namespace GridTest {

// Qt's model tester on a model for the checker's life: it checks the whole tree after every
// change the model announces (resets, layout changes, data changes) and the persistent
// indexes across layout changes; every fault it reports fails the running test.
class TModelChecker {
 public:
  explicit TModelChecker(QAbstractItemModel* model) {
    if (Installed++ == 0) Previous = qInstallMessageHandler(&Handler);
    fTester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~TModelChecker() {
    fTester.reset();
    if (--Installed == 0) qInstallMessageHandler(Previous);
  }
  TModelChecker(const TModelChecker&) = delete;
  TModelChecker& operator=(const TModelChecker&) = delete;

 private:
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && context.category && std::strcmp(context.category, "qt.modeltest") == 0) {
      ADD_FAILURE() << "model tester: " << message.toStdString();
      return;
    }
    if (Previous) Previous(type, context, message);
  }
  static inline int Installed = 0;
  static inline QtMessageHandler Previous = nullptr;
  std::unique_ptr<QAbstractItemModelTester> fTester;
};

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
  std::unique_ptr<TModelChecker> Checker;  // from the view's creation: configuring, loading, every change after

  explicit TGridFixture(const TJson& config, TDesignedTableView design = {}) {
    Helper.SetMessageTarget(&Recorder);
    Helper.SetLookSettings(&Settings);
    Grid = std::make_unique<TcxKavlinGrid>();
    Grid->resize(800, 600);
    TcxKavlinGridLevel* level = Grid->AddLevel("cxGrid1Level1", "Reports");
    if (design.Name == "TableView") design.Name = "cxGrid1TableView1";
    ConvertToKavlinGridView(Grid.get(), level, design, View, nullptr);
    Checker = std::make_unique<TModelChecker>(View->GridModel());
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
