// Clearing audit history from the list page.
#include "tests/audit/AuditScreenFixture.h"

using oxel_train_gui::AuditConfigurationScreen;
using oxel_train_gui::AuditRulesTableWidget;
using oxel_train_gui::dialogAuditHistoryClear;

// Stores two audits, opens the screen and drives the list page's history dialog through run(). The
// dialog is the same object for the whole test, so dates, ids and mode set by one run are still
// there in the next.
class AuditHistory : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        AuditScreenFixture::SetUp();
        // Both audits are stored before the screen opens, so the dialog can offer them. They
        // follow "ALL AUDITS" in the combo box, which puts Line2 at index 2.
        fake->putAudit(storedAudit("Line1", "file_monitor", {{"s", {{"p", {{"b", {okRule("Ok", "=", 1)}}}}}}}));
        fake->putAudit(storedAudit("Line2", "file_monitor", {{"s", {{"p", {{"b", {okRule("Ok", "=", 1)}}}}}}}));
        openScreen();
        dialog = listPage().historyClearDialog();
    }

    // Opens the dialog through the screen; `fill` sets it up, then Delete is
    // pressed when it is enabled and the confirmation answered.
    void run(const std::function<void(dialogAuditHistoryClear*)>& fill, int confirm = 1)
    {
        // The hook receives both dialogs: the history dialog is recognised by its pointer, and
        // another one is taken as the confirmation and answered with confirm. It refers to the
        // arguments of run(), so it is valid only until run() returns.
        audit::modalHooks().dialog = [&](QDialog* d) {
            if (d == dialog) {
                fill(dialog);
                if (dialog->deleteButton()->isEnabled())
                    dialog->deleteButton()->click();
                // This 0 does not hold back the request, because a deletion is started by the
                // click on Delete and not by the dialog's return value.
                return 0;
            }
            return confirm;
        };
        listPage().clearHistoryButton()->click();
        EXPECT_FALSE(locked());
    }

    // Selecting a date from code does not emit clicked, so the signal is emitted by hand, as a
    // mouse click would do.
    void pick(QCalendarWidget* calendar, const QDate& date)
    {
        calendar->setSelectedDate(date);
        emit calendar->clicked(date);
    }

    dialogAuditHistoryClear* dialog = nullptr;
};

// Dates are widened to whole days, from 00:00:00 to 23:59:59, so picking the same day twice gives
// a valid range of one day. Ids are sent as numbers, and audit_names appears just when a single
// audit is chosen.
TEST_F(AuditHistory, BodiesOfTheThreeModes)
{
    struct Case
    {
        const char* what;
        std::function<void(dialogAuditHistoryClear*)> fill;
        QJsonObject body;
    } cases[] = {
        {"dates, all audits",
         [this](dialogAuditHistoryClear* d) {
             d->startCalendarButton()->click();
             pick(d->startCalendar(), QDate(2024, 3, 1));
             d->endCalendarButton()->click();
             pick(d->endCalendar(), QDate(2024, 3, 31));
         },
         QJsonObject{{"after_date", "2024-03-01 00:00:00"}, {"before_date", "2024-03-31 23:59:59"}}},
        {"one day", [this](dialogAuditHistoryClear* d) { pick(d->endCalendar(), QDate(2024, 3, 1)); pick(d->startCalendar(), QDate(2024, 3, 1)); },
         QJsonObject{{"after_date", "2024-03-01 00:00:00"}, {"before_date", "2024-03-01 23:59:59"}}},
        {"ids",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("5");
             d->endIdField()->setText("2147483647");
         },
         QJsonObject{{"after_audit_id", 5}, {"before_audit_id", 2147483647LL}}},
        {"ids of one audit",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("0");
             d->endIdField()->setText("12");
             d->auditCombo()->setCurrentIndex(2);
         },
         QJsonObject{{"after_audit_id", 0}, {"before_audit_id", 12}, {"audit_names", QJsonArray{"Line2"}}}},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        run(c.fill);
        ASSERT_TRUE(waitFor([&] { return count("/delete_audit_history") == 1; })) << c.what;
        const auto sent = requestsTo("/delete_audit_history");
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(jsonObject(sent[0].body), c.body) << c.what << sent[0].body.constData();
        // Waits for the reply as well, so that its message does not arrive during the next case.
        ASSERT_TRUE(waitFor([&] { return messages().last() == "Delete Completed"; })) << c.what;
    }
}

// A refused range must disable Delete and also hold when slotAccepted() is called directly. Ids
// may go up to 2147483647, so 2147483648 is the first one refused.
TEST_F(AuditHistory, RangesThatAreRefusedBeforeSending)
{
    struct Case
    {
        const char* what;
        std::function<void(dialogAuditHistoryClear*)> fill;
        QString message;
    } cases[] = {
        {"equal ids",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("5");
             d->endIdField()->setText("5");
         },
         "Start ID should be lower than end ID"},
        {"an id past 32 bits",
         [](dialogAuditHistoryClear* d) {
             // This start id is also above the end id 5, yet the message about the limit has to
             // appear.
             d->startIdField()->setText("99999999999");
             d->endIdField()->setText("5");
         },
         "Audit IDs go up to 2147483647"},
        {"an end id past 32 bits",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("1");
             d->endIdField()->setText("2147483648");
         },
         "Audit IDs go up to 2147483647"},
        {"start date after the end date",
         [this](dialogAuditHistoryClear* d) {
             // The cases before this one left the dialog in id mode, so it is switched back to
             // dates first.
             d->dateBox()->click();
             pick(d->startCalendar(), QDate(2024, 5, 2));
             pick(d->endCalendar(), QDate(2024, 5, 1));
         },
         "Start date should not be after end date"},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        // Two cases expect the same text, so an old message could otherwise satisfy the check.
        shown->clear();
        run([&](dialogAuditHistoryClear* d) {
            c.fill(d);
            EXPECT_FALSE(d->deleteButton()->isEnabled()) << c.what;
            d->slotAccepted(); // even a forced Delete sends nothing
        });
        spin(30);
        EXPECT_EQ(count("/delete_audit_history"), 0) << c.what;
        EXPECT_TRUE(messages().contains(c.message)) << c.what;
    }
    // A valid range again after the equal ids.
    run([](dialogAuditHistoryClear* d) {
        d->startIdField()->setText("5");
        d->endIdField()->setText("6");
        EXPECT_TRUE(d->deleteButton()->isEnabled());
    });
    ASSERT_TRUE(waitFor([&] { return count("/delete_audit_history") == 1; }));
}

// Follows the switch between dates and ids. The style with 0.55 marks a label that is not in use,
// either because ids are active or because its date has not been picked yet.
TEST_F(AuditHistory, ModesLabelsAndCancel)
{
    run([this](dialogAuditHistoryClear* d) {
        EXPECT_TRUE(d->dateMode());
        EXPECT_FALSE(d->deleteButton()->isEnabled());
        pick(d->startCalendar(), QDate(2024, 1, 2));
        EXPECT_FALSE(d->deleteButton()->isEnabled()); // one date only
        EXPECT_EQ(d->startDateLabel()->text(), "Tue Jan 2 2024");
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("rgb(255, 255, 255)"));
        d->startIdField()->setText("1"); // typing switches to ids
        EXPECT_FALSE(d->dateMode());
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("0.55"));
        d->dateBox()->click();
        EXPECT_TRUE(d->dateMode());
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("rgb(255, 255, 255)"));
        EXPECT_TRUE(d->endDateLabel()->styleSheet().contains("0.55"));
        pick(d->endCalendar(), QDate(2024, 1, 3));
        // The start date picked before the detour through ids still counts, so adding the end date
        // completes the range.
        EXPECT_TRUE(d->deleteButton()->isEnabled());
        d->auditCombo()->setCurrentIndex(1);
    }, 0); // the confirmation is cancelled
    spin(30);
    EXPECT_EQ(count("/delete_audit_history"), 0);
    // Reopened: the dates and ids of the last opening are still there.
    run([](dialogAuditHistoryClear* d) {
        EXPECT_EQ(d->startIdField()->text(), "1");
        EXPECT_TRUE(d->deleteButton()->isEnabled());
        // "ALL AUDITS" plus the two stored audits. Unlike the dates and ids, the choice made in
        // the last opening is reset to index 0.
        EXPECT_EQ(d->auditCombo()->count(), 3);
        EXPECT_EQ(d->auditCombo()->itemText(0), "ALL AUDITS");
        EXPECT_EQ(d->auditCombo()->currentIndex(), 0);
    }, 0);
}
