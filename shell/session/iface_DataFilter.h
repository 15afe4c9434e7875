#pragma once
// The application-wide data filter as the main window and the screens see it. The dialog lives
// with the search editor, which the shell does not link: the program registers its creator, as
// it registers screens.

#include <functional>
#include <memory>

#include "cls_Json.h"

class QWidget;
struct TSessionContext;

class IDataFilter {
 public:
  virtual ~IDataFilter() = default;
  // After logon: the service's search settings, then the session's stored filter.
  virtual void ReadModuleData() = 0;
  virtual void LoadDataFilter() = 0;
  // The status as last loaded, or chosen in the dialog.
  virtual bool FilterActive() const = 0;
  // The array of modules the service sent; null when none arrived.
  virtual const TJson& SearchSettings() const = 0;
  // Shows the dialog modally; true when it was closed with OK.
  virtual bool Execute() = 0;
};

using TDataFilterCreator = std::function<std::unique_ptr<IDataFilter>(TSessionContext& Session, QWidget* Owner)>;

inline TDataFilterCreator& RegisteredDataFilterCreator() {
  static TDataFilterCreator creator;
  return creator;
}

inline void RegisterDataFilter(TDataFilterCreator Creator) { RegisteredDataFilterCreator() = std::move(Creator); }
