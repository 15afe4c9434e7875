#pragma once
// The breadcrumb bar at the top of every screen but the logon screen: one crumb per screen of
// the history up to this one; a click on a crumb jumps back to it. Crumbs that do not fit are
// hidden oldest first and listed in the drop-down of a history crumb at the left.

#include <QListWidget>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

enum TBreadcrumbType { bcNormal, bcHistory };

// The most lines the history drop-down shows at once; more scroll.
inline constexpr int HistoryListMaxLines = 8;

class TBreadcrumb : public QWidget {
  Q_OBJECT
 public:
  explicit TBreadcrumb(QWidget* AOwner);

  QString Caption() const { return fCaption; }
  // Ignored when unchanged and on a history crumb; otherwise sizes the crumb to the text.
  void SetCaption(const QString& Value);
  TBreadcrumbType BreadCrumbType() const { return fBreadCrumbType; }
  void SetBreadCrumbType(TBreadcrumbType Value);
  bool MouseOver() const { return fMouseOver; }

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QString fCaption;
  TBreadcrumbType fBreadCrumbType = bcNormal;
  bool fMouseOver = false;
  QPixmap CrumbBitmap;
};

// The crumbs in history order; does not own them.
class TBreadcrumbList {
 public:
  void Add(TBreadcrumb* BreadcrumbObj) { fItems.push_back(BreadcrumbObj); }
  int Count() const { return static_cast<int>(fItems.size()); }
  TBreadcrumb* GetObject(int Index) const;
  void SetObject(int Index, TBreadcrumb* Item);
  TBreadcrumb* Screens(int Index) const { return GetObject(Index); }
  int IndexOf(const TBreadcrumb* Item) const;

 private:
  std::vector<TBreadcrumb*> fItems;
};

// A list box that pops up beneath a control and reports the chosen line when it closes.
class TZarvoPopupListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TZarvoPopupListBox(QWidget* AOwner);
  // Throws std::logic_error for a missing control or one without a parent.
  void ShowBeneath(QWidget* aControl);
  void CloseUp();

 signals:
  void OnCloseUp();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  bool fClosing = false;
};

class TBreadcrumbPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TBreadcrumbPanel(QWidget* AOwner);
  ~TBreadcrumbPanel() override;

  void AddItem(const QString& Caption, const QString& Hint);
  void CopyCrumbList(const TBreadcrumbPanel* Source);
  const TBreadcrumbList& BreadcrumbList() const { return fBreadcrumbList; }
  std::vector<QString> Captions() const;

  std::function<void(TBreadcrumbPanel* Sender, int Index)> OnCrumbClick;

  TBreadcrumb* HistoryCrumb = nullptr;
  TZarvoPopupListBox* HistoryList = nullptr;

  void DoLayout();
  // The drop-down of hidden crumbs: opens it, or closes it when it is open.
  void HistoryClick();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void CrumbClick(TBreadcrumb* Crumb);
  void HistoryCloseUp();

  TBreadcrumbList fBreadcrumbList;
};
