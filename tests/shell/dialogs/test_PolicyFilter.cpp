// The policy filter dialog against a scripted service: what it shows, how ticks are counted
// (rows sent ticked included), what it sends for a partial and a full choice, the close rule,
// and a failed update that keeps the dialog open until the user retries or gives up.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>

#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "dlg_PolicyFilter.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// Deliberately unsorted, so the order on screen, P1, P2, P3, can be told from the order received,
// P3, P1, P2. Only P1 carries a selected member; the other rows test a missing one.
const char* kList = R"({"policyList":[
  {"policyNo":"P3","clientName":"Calder Valley"},
  {"policyNo":"P1","clientName":"Harrowfield","selected":0},
  {"policyNo":"P2","clientName":"Northgate"}]})";

class PolicyFilterTest : public ::testing::Test {
 protected:
  // Some tests also call this themselves to start again halfway. The dialog goes first because it
  // was built on the context of the session being replaced. Server is kept, so its log of requests
  // continues across such restarts.
  void SetUp() override {
    Dialog.reset();
    Session = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Session->WebApi.WebApiKey = "tok-1";
    Dialog = std::make_unique<TPolicyFilter>(Session->Context());
  }
  // Ticks or unticks the row of a policy, as a click on its check box does.
  void Tick(const std::string& policyNo, bool checked) {
    // Finds the row by its displayed policy number, since the view is sorted and row numbers do
    // not follow the list. Setting the check state through the model lets the dialog count the
    // change as it does for a click.
    QAbstractItemModel* model = Dialog->DataView->model();
    const TcxKavlinGridColumn& policy = *Dialog->DataView->GetColumnByBinding("policyNo");
    for (int row = 0; row < model->rowCount(); ++row)
      if (Dialog->DataView->RowDisplayText(model->index(row, 0), policy) == policyNo) {
        ASSERT_TRUE(model->setData(model->index(row, Dialog->ColSelected->Id()), checked ? Qt::Checked : Qt::Unchecked,
                                   Qt::CheckStateRole));
        return;
      }
    // FAIL and ASSERT_ end only this helper, not the test that called it, which carries on with
    // the row unticked.
    FAIL() << "no row " << policyNo;
  }
  // The index counts every request since the fixture was built, so after a second SetUp() the next
  // body is at 1. An index out of range is reported and gives an empty value instead of reading
  // past the end.
  TJson SentBody(size_t i = 0) {
    const auto requests = Server.Requests();
    EXPECT_GT(requests.size(), i);
    if (requests.size() <= i) return {};
    EXPECT_EQ(requests[i].Method, "PUT");
    EXPECT_EQ(requests[i].Target, "/api/v1/search/UpdatePolicyFilter");
    return TJson::parse(requests[i].Body);
  }

  // Destroyed in reverse order: first the dialog, then the session it uses, and last the server
  // that the session talks to.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> Session;
  std::unique_ptr<TPolicyFilter> Dialog;
};

TEST_F(PolicyFilterTest, ShowsThePoliciesSortedWithTheirColumns) {
  Dialog->ReadList(TJson::parse(kList));
  EXPECT_EQ(Dialog->windowTitle(), "Orvex Policy Filter");
  EXPECT_EQ(Dialog->Label1->text(), "Please select the Orvex policy(s) you would like to work with in this session:");
  EXPECT_EQ(Dialog->bntSelectAll->text(), "Select All");
  EXPECT_EQ(Dialog->btnApply->text(), "Apply");
  TcxKavlinGridTableView& view = *Dialog->DataView;
  ASSERT_EQ(view.ColumnCount(), 3);
  const char* captions[] = {"Selected", "Policy No", "Client Name"};
  const int widths[] = {64, 128, 490};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view.Column(i)->Caption, captions[i]);
    EXPECT_EQ(view.Column(i)->Width, widths[i]);
    EXPECT_FALSE(view.Column(i)->Grouping);
    EXPECT_TRUE(view.Column(i)->IncSearch);
    EXPECT_NE(view.Column(i)->ColumnInfo(), nullptr);
    EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString().toStdString(), captions[i]);
  }
  EXPECT_TRUE(view.Column(0)->Editing);
  EXPECT_FALSE(view.Column(1)->Editing);
  QAbstractItemModel* model = view.model();
  std::vector<std::string> shown;
  for (int row = 0; row < model->rowCount(); ++row) shown.push_back(view.RowDisplayText(model->index(row, 0), *view.Column(1)));
  // The list arrived as P3, P1, P2, so the view itself must have sorted by policy number.
  EXPECT_EQ(shown, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);  // missing shows unchecked
  EXPECT_EQ(Dialog->SelCount, 0);
  EXPECT_FALSE(Dialog->btnApply->isEnabled());
}

TEST_F(PolicyFilterTest, NoChoiceKeepsTheDialogOpenWithTheMessage) {
  Dialog->ReadList(TJson::parse(kList));
  Tick("P2", true);
  EXPECT_EQ(Dialog->SelCount, 1);
  EXPECT_TRUE(Dialog->btnApply->isEnabled());
  Tick("P2", false);
  EXPECT_EQ(Dialog->SelCount, 0);
  EXPECT_FALSE(Dialog->btnApply->isEnabled());
  Dialog->show();
  // With nothing ticked Apply is disabled and a click on it would do nothing, so done() is called
  // directly with both results. Each is refused with one message, hence the two boxes, and nothing
  // is sent.
  for (const int result : {QDialog::Accepted, QDialog::Rejected}) {
    Dialog->done(result);  // Apply, or the window's close button
    EXPECT_TRUE(Dialog->isVisible());
  }
  ASSERT_EQ(Session->Messages.Boxes.size(), 2u);
  EXPECT_EQ(Session->Messages.Boxes[0].Text, "One policy number must be selected to continue.");
  EXPECT_EQ(Session->Messages.Boxes[0].Caption, "Policy Filter");
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(PolicyFilterTest, APartialChoiceIsSentInTheOrderOfTheList) {
  Dialog->ReadList(TJson::parse(kList));
  Tick("P1", true);
  Tick("P3", true);
  Server.Reply(200, "OK", "{}");
  Dialog->show();
  Dialog->btnApply->click();
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  // P1 was ticked first and is shown first, but the body follows the order in which the service
  // listed the policies.
  EXPECT_EQ(SentBody(), TJson::parse(R"({"allPolices":false,"policyList":["P3","P1"]})"));
  EXPECT_EQ(Session->Messages.Boxes.size(), 0u);
}

// When the count of ticked rows equals the number of rows, the flag is sent as true with an empty
// list instead of naming each policy. Ticking one by one and using the button must lead to the
// same body.
TEST_F(PolicyFilterTest, EveryRowTickedSendsAllPolicesWhicheverWayItWasTicked) {
  for (const bool selectAll : {false, true}) {
    SetUp();
    Server.Reply(200, "OK", "{}");
    Dialog->ReadList(TJson::parse(kList));
    if (selectAll) {
      Dialog->bntSelectAll->click();
    } else {
      for (const char* p : {"P1", "P2", "P3"}) Tick(p, true);
    }
    EXPECT_EQ(Dialog->SelCount, 3);
    EXPECT_TRUE(Dialog->btnApply->isEnabled());
    EXPECT_EQ(Dialog->DataView->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    Dialog->show();
    Dialog->btnApply->click();
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    // The first pass is request 0 and the second request 1, because SetUp() does not clear the
    // server's log.
    EXPECT_EQ(SentBody(selectAll ? 1 : 0), TJson::parse(R"({"allPolices":true,"policyList":[]})")) << selectAll;
  }
}

TEST_F(PolicyFilterTest, RowsSentTickedCountAsChosen) {
  Dialog->ReadList(TJson::parse(R"({"policyList":[{"policyNo":"P1","selected":1},{"policyNo":"P2","selected":0}]})"));
  // Nothing has been ticked by hand here: the count has to start from the rows that arrive with
  // selected set to 1, or Apply would be disabled.
  EXPECT_EQ(Dialog->SelCount, 1);
  EXPECT_TRUE(Dialog->btnApply->isEnabled());
  Server.Reply(200, "OK", "{}");
  Dialog->show();
  Dialog->btnApply->click();
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  EXPECT_EQ(SentBody(), TJson::parse(R"({"allPolices":false,"policyList":["P1"]})"));
  // A single policy, ticked: everything.
  SetUp();
  Dialog->ReadList(TJson::parse(R"({"policyList":[{"policyNo":"P9","clientName":"Only"}]})"));
  // One ticked row out of one is already the full choice, so the flag is sent and P9 is not named.
  Tick("P9", true);
  Server.Reply(200, "OK", "{}");
  Dialog->show();
  Dialog->btnApply->click();
  EXPECT_EQ(SentBody(1), TJson::parse(R"({"allPolices":true,"policyList":[]})"));
}

TEST_F(PolicyFilterTest, AFailedUpdateKeepsTheDialogOpenUntilRetriedOrGivenUp) {
  for (const bool retry : {true, false}) {
    SetUp();
    Dialog->ReadList(TJson::parse(kList));
    Tick("P2", true);
    Server.Reply(403, "Forbidden", R"({"message":"no"})");
    Dialog->show();
    Dialog->btnApply->click();
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_FALSE(Session->ModuleMessages.Boxes.empty());  // the module's own message says why
    if (retry) {
      // Queued only after the first attempt has failed. The tick on P2 still stands, so a second
      // click on Apply is enough to send again.
      Server.Reply(200, "OK", "{}");
      Dialog->btnApply->click();
      EXPECT_FALSE(Dialog->isVisible());
      EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    } else {
      // Closing is allowed here because a policy is ticked; with no choice made, the same result
      // is refused.
      Dialog->reject();  // the window's close button: the logon is given up
      EXPECT_FALSE(Dialog->isVisible());
      EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    }
  }
}

}  // namespace
