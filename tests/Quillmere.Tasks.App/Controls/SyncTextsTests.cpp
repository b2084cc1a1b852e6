/*
 * Pins the texts SyncTexts writes for the sync state: the status line, the footer, banners,
 * sign-in failures and the rows of the device list. The current moment and the time zone are
 * passed in, so the tests fix both and place moments on either side of local midnight. A
 * LanguageScope chooses the language of the texts, and the expected times are formatted through
 * QLocale, so the tests do not spell out a locale's own time format. Line builds on the other
 * pieces: moments are worded as When words them, and counts of waiting or set-aside changes are
 * added behind the state.
 */
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::LanguageScope;

namespace {

// Berlin is UTC+2 in May: 2024-05-02 00:01 local is 2024-05-01 22:01 UTC.
const QTimeZone Berlin(QByteArrayLiteral("Europe/Berlin"));

Instant Utc(int year, int month, int day, int hour, int minute)
{
    return Instant::FromDateAndTime(Date::FromYmd(year, month, day), hour, minute, 0);
}

// One minute past local midnight: a moment two minutes earlier is already yesterday in Berlin
// although the UTC date is the same.
const Instant Now = Utc(2024, 5, 1, 22, 1);

// The pinned culture's own short forms, as the texts must write them.
QString ShortTime(int hour, int minute, const QLocale& locale)
{
    // No zone conversion happens here or in ShortDateTime, so callers pass Berlin wall-clock
    // values: 10:30 UTC is given as 12:30.
    return locale.toString(QTime(hour, minute), QLocale::ShortFormat);
}
QString ShortDateTime(int year, int month, int day, int hour, int minute, const QLocale& locale)
{
    return locale.toString(QDateTime(QDate(year, month, day), QTime(hour, minute), Berlin), QLocale::ShortFormat);
}

// An argument left out stays absent in the view, which is how the cases without a next attempt or
// code are made. The counts of waiting and set-aside changes are not parameters; tests that need
// them set them on the returned view.
SyncIndicatorView View(SyncLine line, std::optional<Instant> lastSynced = std::nullopt,
                       std::optional<Instant> next = std::nullopt, std::optional<QString> code = std::nullopt,
                       SyncBanner banner = SyncBanner::None)
{
    SyncIndicatorView view;
    view.Line = line;
    view.LastSynced = lastSynced;
    view.NextAttempt = next;
    view.Code = std::move(code);
    view.Banner = banner;
    return view;
}

TEST(SyncTextsTest, When)
{
    // Without time zone data on the machine the zone is invalid. Stopping here names the cause,
    // where the comparisons below would only show puzzling times.
    ASSERT_TRUE(Berlin.isValid()) << "tzdata missing";
    const LanguageScope english;
    const QLocale en(QStringLiteral("en-US"));
    // 22:00 UTC is 00:00 on 2 May in Berlin, hence today, and 21:59 is 23:59 on 1 May, hence
    // yesterday. Comparing UTC dates would call both today. There is no word for a coming day: 3
    // May, the day after Now's local date, is written as date and time.
    const struct {
        const char* name;
        Instant moment;
        QString expected;
    } cases[] = {
        {"same local day", Utc(2024, 5, 1, 22, 0), u"today at "_qs + ShortTime(0, 0, en)},
        {"23:59 yesterday", Utc(2024, 5, 1, 21, 59), u"yesterday at "_qs + ShortTime(23, 59, en)},
        {"two days back", Utc(2024, 4, 29, 10, 30), ShortDateTime(2024, 4, 29, 12, 30, en)},
        {"later day", Utc(2024, 5, 3, 10, 30), ShortDateTime(2024, 5, 3, 12, 30, en)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncTexts::When(c.moment, Now, Berlin), c.expected) << c.name;

    // This scope nests inside the English one and ends before it, so the languages are put back in
    // the right order.
    const LanguageScope german(QStringLiteral("de-DE"));
    EXPECT_EQ(SyncTexts::When(Utc(2024, 5, 1, 22, 0), Now, Berlin),
              u"heute um "_qs + ShortTime(0, 0, QLocale(QStringLiteral("de-DE"))));
}

TEST(SyncTextsTest, Line)
{
    ASSERT_TRUE(Berlin.isValid()) << "tzdata missing";
    const LanguageScope english;
    const QLocale en(QStringLiteral("en-US"));
    const Instant next = Utc(2024, 5, 1, 22, 6);
    // 22:06 UTC is 00:06 in Berlin. The next attempt is told as a bare time, without "today at".
    const QString nextText = ShortTime(0, 6, en);
    // Missing values leave their place in the sentence empty instead of changing the sentence: no
    // next attempt gives "Next try at ." and no code gives "()". While syncing, the last sync is
    // not told even when it is known. For the signed-out and halted states the text comes from the
    // banner and not from the code, so the code "odd" without a banner gives an empty line.
    const struct {
        const char* name;
        SyncIndicatorView view;
        QString expected;
    } cases[] = {
        {"active, never synced", View(SyncLine::Active), u"Sync is on"_qs},
        {"active, synced yesterday", View(SyncLine::Active, Utc(2024, 5, 1, 21, 59)),
         u"Last synced: yesterday at "_qs + ShortTime(23, 59, en)},
        {"active, synced two days ago", View(SyncLine::Active, Utc(2024, 4, 29, 10, 30)),
         u"Last synced: "_qs + ShortDateTime(2024, 4, 29, 12, 30, en)},
        {"syncing", View(SyncLine::Syncing, Utc(2024, 5, 1, 21, 0)), u"Syncing…"_qs},
        {"offline", View(SyncLine::Offline, std::nullopt, next), u"Offline. Next try at "_qs + nextText + u"."_qs},
        {"offline without next attempt", View(SyncLine::Offline), u"Offline. Next try at ."_qs},
        {"problem", View(SyncLine::Problem, std::nullopt, next, u"server_error"_qs),
         u"Sync problem (server_error). Next try at "_qs + nextText + u"."_qs},
        {"problem without next attempt or code", View(SyncLine::Problem), u"Sync problem (). Next try at ."_qs},
        {"not signed in", View(SyncLine::NotSignedIn), QString()},
        {"signed out, revoked",
         View(SyncLine::SignedOut, std::nullopt, std::nullopt, u"token_revoked"_qs, SyncBanner::TokenRevoked),
         u"This device was signed out of your account. Sign in again to keep syncing."_qs},
        {"halted, no banner", View(SyncLine::Halted, std::nullopt, std::nullopt, u"odd"_qs), QString()},
        {"halted, schema",
         View(SyncLine::Halted, std::nullopt, std::nullopt, u"schema_too_new"_qs, SyncBanner::SchemaTooNew),
         u"The sync server uses a newer data format. Update the app to keep syncing."_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncTexts::Line(c.view, Now, Berlin), c.expected) << c.name;
}

TEST(SyncTextsTest, LineCountsWhatSyncSetAside)
{
    ASSERT_TRUE(Berlin.isValid()) << "tzdata missing";
    // The view is taken by value, so setting the count changes only the copy that is returned.
    const auto with = [](SyncIndicatorView view, std::int64_t count) {
        view.SetAside = count;
        return view;
    };
    {
        const LanguageScope english;
        // The count follows the state after a middle dot. It has its own singular and plural
        // sentences, since the verb changes along with the noun.
        EXPECT_EQ(SyncTexts::Line(with(View(SyncLine::Active), 1), Now, Berlin),
                  u"Sync is on \u00B7 1 change could not be synced and was set aside."_qs);
        EXPECT_EQ(SyncTexts::Line(with(View(SyncLine::Problem, std::nullopt, std::nullopt, u"x"_qs), 3), Now, Berlin),
                  u"Sync problem (x). Next try at . \u00B7 3 changes could not be synced and were set aside."_qs);
        // A line that is empty by itself shows the count alone.
        EXPECT_EQ(SyncTexts::Line(with(View(SyncLine::Halted), 2), Now, Berlin),
                  u"2 changes could not be synced and were set aside."_qs);
    }
    const LanguageScope russian(QStringLiteral("ru-RU"));
    // 23 ends in 3 and is not one of 11 to 14, so Russian takes its _Few form, "изменения".
    EXPECT_EQ(SyncTexts::Line(with(View(SyncLine::Halted), 23), Now, Berlin),
              u"23 изменения не удалось синхронизировать, они отложены."_qs);
}

TEST(SyncTextsTest, LineCountsWhatWaitsAndWhy)
{
    ASSERT_TRUE(Berlin.isValid()) << "tzdata missing";
    // One view is carried through the English steps and changed a little each time, so the order
    // of the steps matters. No cause is set at first, and the default one tells of the network
    // breaking off uploads.
    SyncIndicatorView view = View(SyncLine::Active);
    view.HeldBack = 1;
    {
        const LanguageScope english;
        EXPECT_EQ(SyncTexts::Line(view, Now, Berlin),
                  u"Sync is on \u00B7 1 change is waiting: the network keeps breaking off its upload. It is tried "
                  "again every minute."_qs);
        // With what sync set aside, both are told, what waits first.
        view.HeldBack = 2;
        view.SetAside = 1;
        EXPECT_EQ(SyncTexts::Line(view, Now, Berlin),
                  u"Sync is on \u00B7 2 changes are waiting: the network keeps breaking off their upload. They are "
                  "tried again every minute. \u00B7 1 change could not be synced and was set aside."_qs);
        EXPECT_EQ(SyncTexts::Footer(SyncFooter::Waiting), u"Upload waiting"_qs);
        // Held back because the server's clock is behind: the line says so.
        view.HeldBackCause = HoldCause::ServerClock;
        // The set-aside count from the step before must be cleared, or its sentence would follow
        // the one expected here.
        view.SetAside.reset();
        EXPECT_EQ(SyncTexts::Line(view, Now, Berlin),
                  u"Sync is on \u00B7 2 changes are waiting: the sync server's clock is behind this device's. They "
                  "are sent once the server's time catches up."_qs);
        // Held back because they follow stamps ahead of the server's time: the server's clock is
        // not blamed.
        view.HeldBackCause = HoldCause::StampsAhead;
        EXPECT_EQ(SyncTexts::Line(view, Now, Berlin),
                  u"Sync is on \u00B7 2 changes are waiting: they follow changes stamped ahead of the sync server's "
                  "time, so the server does not take them yet. They are sent once the server's time reaches those "
                  "stamps."_qs);
    }
    const LanguageScope russian(QStringLiteral("ru-RU"));
    // Without a second argument HeldBack gives the network cause, as the view did above. The three
    // counts run through the Russian plural forms: 5 is _Many, 3 is _Few and 1 is _One, and the
    // verb and the pronoun change with them.
    EXPECT_EQ(
        SyncTexts::HeldBack(5),
        u"5 изменений ждут отправки: сеть раз за разом обрывает их загрузку. Попытка повторяется каждую минуту."_qs);
    EXPECT_EQ(SyncTexts::Footer(SyncFooter::Waiting), u"Отправка ожидает"_qs);
    EXPECT_EQ(SyncTexts::HeldBack(3, HoldCause::ServerClock),
              u"3 изменения ждут отправки: часы сервера синхронизации отстают от часов этого устройства. Они будут "
              "отправлены, когда время сервера догонит их."_qs);
    EXPECT_EQ(SyncTexts::HeldBack(1, HoldCause::StampsAhead),
              u"1 изменение ждёт отправки: оно следует за изменениями с отметками времени, опережающими время "
              "сервера синхронизации, поэтому сервер его пока не принимает. Оно будет отправлено, когда время "
              "сервера дойдёт до этих отметок."_qs);
}

TEST(SyncTextsTest, FooterBannerAndFailure)
{
    const LanguageScope english;
    // The cast value shows what a state without a text of its own gets: an empty footer, just like
    // None.
    const std::pair<SyncFooter, QString> footers[] = {
        {SyncFooter::None, QString()},           {SyncFooter::Syncing, u"Syncing…"_qs},
        {SyncFooter::Offline, u"Offline"_qs},    {SyncFooter::Problem, u"Sync problem"_qs},
        {static_cast<SyncFooter>(9), QString()},
    };
    for (const auto& [footer, expected] : footers)
        EXPECT_EQ(SyncTexts::Footer(footer), expected) << int(footer);

    // No banner is told by an absent value, not by an empty text, so a caller can decide whether
    // to show one at all. An unknown value counts as no banner.
    const std::pair<SyncBanner, std::optional<QString>> banners[] = {
        {SyncBanner::None, std::nullopt},
        {SyncBanner::TokenRevoked, u"This device was signed out of your account. Sign in again to keep syncing."_qs},
        {SyncBanner::Unauthorized, u"Your sign-in has expired. Sign in again to keep syncing."_qs},
        {SyncBanner::SchemaTooNew, u"The sync server uses a newer data format. Update the app to keep syncing."_qs},
        {SyncBanner::DeviceMismatch,
         u"Sync stopped: the server does not recognise this device. Sign out and sign in again."_qs},
        {static_cast<SyncBanner>(9), std::nullopt},
    };
    for (const auto& [banner, expected] : banners)
        EXPECT_EQ(SyncTexts::Banner(banner), expected) << int(banner);

    // Unlike footers and banners, an unknown failure still gets a text, the general one of Other,
    // so a failed sign-in does not go unexplained.
    const std::pair<SignInFailure, QString> failures[] = {
        {SignInFailure::InvalidCredentials, u"The email address or password is incorrect."_qs},
        {SignInFailure::TooManyAttempts, u"Too many sign-in attempts. Wait a moment and try again."_qs},
        {SignInFailure::InvalidRequest, u"Check the email address and password and try again."_qs},
        {SignInFailure::EmailTaken, u"An account with this email address already exists."_qs},
        {SignInFailure::Network,
         u"The sync server cannot be reached. Check your connection and the server address."_qs},
        {SignInFailure::Other, u"Something went wrong. Try again later."_qs},
        {static_cast<SignInFailure>(42), u"Something went wrong. Try again later."_qs},
    };
    // The value is printed as a number because that also identifies the cast cases, which have no
    // name.
    for (const auto& [failure, expected] : failures)
        EXPECT_EQ(SyncTexts::Failure(failure), expected) << int(failure);
}

TEST(SyncTextsTest, Device)
{
    ASSERT_TRUE(Berlin.isValid()) << "tzdata missing";
    const LanguageScope english;
    const QLocale en(QStringLiteral("en-US"));
    // Without a moment the row's When stays unset, which the two cases without a time rely on.
    const auto row = [](DeviceLine line, std::optional<Instant> when) {
        DeviceRow device;
        device.DeviceId = u"d1"_qs;
        device.Line = line;
        if (when)
            device.When = OffsetInstant{*when, 120};
        return device;
    };
    // A text needs both a line that tells a time and the time itself. NeverSeen gives none even
    // when a moment is present, and LastSeen or SignedOutOn give none without one, rather than a
    // sentence with a gap. The moments are worded against Now as in the When test: 22:00 UTC is
    // local midnight and so "today".
    const struct {
        const char* name;
        DeviceRow row;
        std::optional<QString> expected;
    } cases[] = {
        {"seen today", row(DeviceLine::LastSeen, Utc(2024, 5, 1, 22, 0)),
         u"Last seen: today at "_qs + ShortTime(0, 0, en)},
        {"signed out two days ago", row(DeviceLine::SignedOutOn, Utc(2024, 4, 29, 10, 30)),
         u"Signed out: "_qs + ShortDateTime(2024, 4, 29, 12, 30, en)},
        {"never seen", row(DeviceLine::NeverSeen, std::nullopt), std::nullopt},
        {"never seen with a time", row(DeviceLine::NeverSeen, Utc(2024, 5, 1, 22, 0)), std::nullopt},
        {"signed out without a time", row(DeviceLine::SignedOutOn, std::nullopt), std::nullopt},
        {"seen without a time", row(DeviceLine::LastSeen, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncTexts::Device(c.row, Now, Berlin), c.expected) << c.name;
}

} // namespace
