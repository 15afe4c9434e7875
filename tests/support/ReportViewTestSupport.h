#pragma once
// A report list as the batch commands see it: a grid view with a "reportGuid" column (and a
// "site" column to group by) over rows the test gives, whose rows the test selects.

#include <memory>
#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"

namespace ReportViewTest {

struct TReportView {
  std::unique_ptr<TcxKavlinGrid> Grid = std::make_unique<TcxKavlinGrid>();
  TcxKavlinGridTableView* View = nullptr;
  TcxKavlinGridColumn* Guid = nullptr;
  TcxKavlinGridColumn* Site = nullptr;

  // Rows of {"reportGuid", "site"}; grouped by site when asked.
  explicit TReportView(const std::vector<std::pair<std::string, std::string>>& rows, bool grouped = false) {
    TcxKavlinGridLevel* level = Grid->AddLevel("cxGrid1Level1");
    ConvertToKavlinGridView(Grid.get(), level, TDesignedTableView{}, View, nullptr);
    auto* source = new TKavlinJsonDataSource();
    source->SetKeyPath("reportGuid");
    View->SetDataSource(source);
    Guid = &Column("Report Guid", "reportGuid");
    Site = &Column("Site", "site");
    if (grouped) View->SetColumnGroupIndex(*Site, 0);
    View->SyncHeader();
    TJson data = {{"reportsList", TJson::array()}};
    for (const auto& [guid, site] : rows) data["reportsList"].push_back({{"reportGuid", guid}, {"site", site}});
    View->BeginUpdate();
    source->TakeData(data, "reportsList");
    View->EndUpdate();
    View->UpdateActiveBindings();
    View->FullExpand();
  }
  TcxKavlinGridColumn& Column(const char* caption, const char* path) {
    TcxKavlinGridColumn& c = View->CreateColumn();
    c.Caption = caption;
    c.SetBinding(std::make_unique<TKavlinJsonBinding>(path, TFieldType::ftString));
    c.ValueType = TValueType::vtString;
    c.SetTag(ColumnTagNoInfo);
    return c;
  }
  // The data row of a GUID (searched through the groups), or the group row of a site.
  QModelIndex RowOf(const std::string& guid, const QModelIndex& parent = {}) const {
    QAbstractItemModel* model = View->GridModel();
    for (int i = 0; i < model->rowCount(parent); ++i) {
      const QModelIndex row = model->index(i, 0, parent);
      if (View->IsGroupRow(row)) {
        if (const QModelIndex inner = RowOf(guid, row); inner.isValid()) return inner;
      } else if (View->RowDisplayText(row, *Guid) == guid) {
        return row;
      }
    }
    return {};
  }
  QModelIndex GroupOf(const std::string& site) const {
    QAbstractItemModel* model = View->GridModel();
    for (int i = 0; i < model->rowCount(); ++i) {
      const QModelIndex row = model->index(i, 0);
      if (View->IsGroupRow(row) && View->GroupText(row).find(site) != std::string::npos) return row;
    }
    return {};
  }
  // Selects the rows of these GUIDs, in this order.
  void Select(const std::vector<std::string>& guids) {
    View->ClearSelectedRows();
    for (const auto& g : guids) View->SelectRow(RowOf(g), true);
  }
};

}  // namespace ReportViewTest
