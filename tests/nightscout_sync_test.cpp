// The exchange with a Nightscout server: the test server against the recorded answers, what is
// sent as what, a second diary receiving it all, changes, deletes, paging, cancel and failures.
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "exchange/NightscoutSync.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/Meals.h"
#include "support/NightscoutServer.h"
#include "support/TestDb.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace nightscout;
using values::MakeDate;

// Exercises the exchange between diaries and a Nightscout server, with a local test server in the
// middle. The usual path is to write rows into one diary, sync it, look at the records the server
// then holds, and sync a second diary to see what comes back as rows. State lives in the server
// and in each diary, so the order of syncs within a test matters: a change reaches the other diary
// only after its own side has synced and then the other one. Failing, cancelled and conflicting
// syncs are each followed by another look at that state. This printer stands outside the unnamed
// namespace so that GoogleTest finds it by the argument's type and shows JSON in failure messages.
void PrintTo(const QJsonValue& value, std::ostream* os) {
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).constData();
}

namespace {

// The offset is in minutes east of UTC, so with the default 120 a reading at 08:00 on the wall
// clock is the instant 06:00 UTC. The fixed offset keeps the expected instants the same in
// whatever time zone the tests run.
void AddReading(const QString& path, const QDateTime& when, double mmol, int source, int offset = 120) {
    auto db = store::Database::open(path);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    rs->addNew();
    rs->setValue(QStringLiteral("ReadingTime"), when);
    rs->setValue(QStringLiteral("BloodSugerLevel"), mmol);
    rs->setValue(QStringLiteral("ReadingType"), 0);
    rs->setValue(QStringLiteral("Source"), source);
    rs->setValue(QStringLiteral("UtcOffset"), offset);
    rs->update();
}

// The dose goes in through the diary's own log, which is given no offset here, so the offset is
// then set by key. Without that step the instant sent would not be pinned to two hours east of
// UTC.
qint64 AddDose(const QString& path, const QDateTime& when, double units, int kind, const QString& name = {}) {
    const qint64 key = diary::InsulinLog(path).add({when, units, kind, name, {}});
    store::Database::open(path)->execute(
        QStringLiteral("Update InsulinDoses set UtcOffset = 120 where DoseNo = ?"), {key});
    return key;
}

qint64 Count(const QString& path, const QString& sql) {
    auto rs = store::Database::open(path)->openRecordset(sql);
    return rs->value(0).toLongLong();
}

// Gives the first match, or an empty object if there is none, so the tests use isEmpty() to check
// that a record is absent. The comparison includes the JSON type: the number 5 does not match the
// text "5".
QJsonObject Find(const QJsonArray& records, const QString& field, const QJsonValue& value) {
    for (const QJsonValue& v : records)
        if (v.toObject().value(field) == value) return v.toObject();
    return {};
}

class NightscoutSync : public ::testing::Test {
  protected:
    // An empty secret means the server's right one. A test that needs a wrong credential, an early
    // bound or a progress callback changes the returned copy before it calls Sync.
    SyncOptions options(const QString& secret = {}) const {
        SyncOptions o;
        o.url = server.url();
        o.credential = {Credential::Secret, secret.isEmpty() ? server.secret() : secret};
        o.timeoutMs = 10000;
        return o;
    }
    // A small batch makes a handful of rows span several pages and posts.
    SyncResult sync(const QString& path, int batch = DefaultBatchSize) {
        SyncOptions o = options();
        o.batchSize = batch;
        return Sync(path, o);
    }
    // A morning of a diary: a sensor and a strip reading at one instant, a typed one, a meal with
    // foods and its dose, a correction of 1.5 U and one of 2 U in the same minute, long-acting.
    void fillDiary(const QString& path) {
        // The first number is carbohydrate per 100 g. The meal below therefore has 50 g at 60 plus
        // 200 g at 5, which is 30 + 10 = 40 g, the carbs value expected on the server.
        AddFood(path, 990001, QStringLiteral("PORRIDGE"), 60, 350);
        AddFood(path, 990002, QStringLiteral("MILK"), 5, 60);
        // This instant is 06:13:20 UTC, or 1718000000000 in milliseconds since 1970. The strip
        // reading on the next line shares it on purpose: only the source tells the two apart.
        AddReading(path, MakeDate(2024, 6, 10, 8, 13, 20), 7.0, types::SensorHistory);
        AddReading(path, MakeDate(2024, 6, 10, 8, 13, 20), 7.9, types::MeterStrip);
        AddReading(path, MakeDate(2024, 6, 10, 12, 0), 5.5, types::TypedIn);
        AddMeal(path, MakeDate(2024, 6, 10, 8, 15), types::Breakfast, 5, {{990001, 50}, {990002, 200}});
        // Moves the meal to the same offset as the readings and doses, so that 08:15 becomes 06:15
        // UTC.
        store::Database::open(path)->execute(QStringLiteral("Update Meals set UtcOffset = 120"));
        AddDose(path, MakeDate(2024, 6, 10, 11, 0), 1.5, types::Correction);
        AddDose(path, MakeDate(2024, 6, 10, 11, 0, 30), 2, types::Correction);
        AddDose(path, MakeDate(2024, 6, 10, 22, 0), 20, types::LongActing, QStringLiteral("Glargine"));
    }

    NightscoutServer server;
    TestDb a, b;
};

// Each recorded request, made to the test server, gets the recorded status and fields.
TEST(NightscoutTestServer, AnswersAsTheRecordedServer) {
    // A copy of the answers recorded from a Nightscout 15.0.7 server (shared/nightscout).
    QFile file(testDataPath(QStringLiteral("nightscout_transcript.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the recorded answers are missing";
    NightscoutServer server;
    int replayed = 0;
    // Replays the pairs in their recorded order against one server, since a later answer can
    // depend on what an earlier request stored.
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject pair = v.toObject(), request = pair.value("request").toObject();
        const QString path = request.value("path").toString();
        if (path.contains(QLatin1String("profile"))) continue; // the exchange keeps no profile
        // A request recorded without a secret is replayed with an empty token, which must lead to
        // the recorded refusal.
        const bool authorised = !request.value("api-secret").isNull();
        Client client(server.url(), authorised ? Credential{Credential::Secret, server.secret()}
                                               : Credential{Credential::Token, QString()});
        const QString method = request.value("method").toString();
        const qsizetype q = path.indexOf(u'?');
        QJsonDocument answer;
        // The client reports success by returning and failure by throwing, so the status is
        // rebuilt from that: 200 on return, 401 if the message says so. Any other error becomes
        // -1, which equals no HTTP status and fails the comparison below.
        int status = 200;
        try {
            // A path without a question mark gives q = -1. left(-1) then returns the whole path,
            // and the query stays empty.
            if (method == QLatin1String("GET"))
                answer = client.get(path.left(q), QUrlQuery(q < 0 ? QString() : path.mid(q + 1)));
            else
                answer = client.post(path, QJsonDocument::fromVariant(request.value("body").toVariant()));
        } catch (const SyncError& e) {
            status = e.message().contains(QLatin1String("HTTP 401")) ? 401 : -1;
        }
        ++replayed;
        SCOPED_TRACE(qPrintable(method + u' ' + path));
        ASSERT_EQ(status, pair.value("status").toInt());
        // For a refused request the status is all that is compared.
        if (status != 200) continue;
        const QJsonArray want = pair.value("response").toArray(), got = answer.array();
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i)
            for (const QString& field : want[i].toObject().keys()) {
                // Only the recorded fields are compared. Further fields in the test server's
                // answer are allowed, and a recorded null is passed over.
                const QJsonValue w = want[i].toObject().value(field), g = got[i].toObject().value(field);
                // The _id is made by each server for itself, so its value cannot match the
                // recording.
                if (field == QLatin1String("_id")) {
                    EXPECT_FALSE(g.toString().isEmpty()) << "the answer names the stored record's _id";
                } else if (!w.isNull()) {
                    EXPECT_EQ(g, w) << qPrintable(field);
                }
            }
    }
    // Guards against a loop that checks nothing: an unreadable recording would parse to an empty
    // array and pass without this count.
    EXPECT_EQ(replayed, 12);
}

TEST_F(NightscoutSync, SendsReadingsAndTreatmentsInTheirServerForms) {
    fillDiary(a.path());
    const SyncResult sent = sync(a.path());
    // The meal and its 5 U travel as one treatment. With the two corrections and the long-acting
    // dose that makes four.
    EXPECT_EQ(SummaryLine(sent), "3 readings and 4 treatments sent; 0 readings and 0 treatments received");

    const QJsonArray entries = server.entries();
    ASSERT_EQ(entries.size(), 3);
    // The server holds mg/dl and the diary mmol/l, a factor of about 18: 7.0 becomes 126, 7.9
    // becomes 142 (from 142.2) and 5.5 becomes 99.
    const QJsonObject sgv = Find(entries, "type", "sgv"), mbg = Find(entries, "mbg", 142);
    EXPECT_EQ(sgv.value("sgv"), 126);
    EXPECT_EQ(sgv.value("date"), 1718000000000.0);
    EXPECT_EQ(sgv.value("utcOffset"), 120); // the server read it from dateString's offset
    EXPECT_EQ(sgv.value("device"), "glymora");
    EXPECT_EQ(mbg.value("date"), 1718000000000.0)
        << "a strip reading at a sensor reading's instant is kept beside it";
    EXPECT_EQ(Find(entries, "mbg", 99).value("type"), "mbg") << "a typed reading is a meter value";

    const QJsonArray treatments = server.treatments();
    ASSERT_EQ(treatments.size(), 4);
    const QJsonObject meal = Find(treatments, "eventType", "Meal Bolus");
    EXPECT_EQ(meal.value("insulin"), 5);
    EXPECT_EQ(meal.value("carbs"), 40);
    EXPECT_EQ(meal.value("foods").toArray().size(), 2);
    EXPECT_EQ(meal.value("foods").toArray()[0].toObject().value("name"), "PORRIDGE");
    EXPECT_EQ(meal.value("created_at"), "2024-06-10T06:15:00.000Z");
    // Two corrections of the same minute stay two with identifiers of their own.
    EXPECT_FALSE(Find(treatments, "insulin", 1.5).isEmpty());
    EXPECT_EQ(Find(treatments, "insulin", 2).value("eventType"), "Correction Bolus");
    // The long-acting dose is looked up by injectedInsulin, because its amount must not stand in
    // the insulin field.
    const QJsonObject basal = Find(treatments, "injectedInsulin", 20);
    EXPECT_EQ(basal.value("eventType"), "Note");
    EXPECT_FALSE(basal.contains("insulin")) << "insulin on board would count it as a bolus";
    EXPECT_EQ(basal.value("insulinKind"), "long-acting");
    for (const QJsonValue& t : treatments)
        EXPECT_TRUE(t.toObject().value("identifier").toString().startsWith("glymora-"));
}

TEST_F(NightscoutSync, SecondDiaryReceivesEverythingAndRepeatsAddNothing) {
    fillDiary(a.path());
    sync(a.path());
    EXPECT_EQ(SummaryLine(sync(b.path())),
              "0 readings and 0 treatments sent; 3 readings and 4 treatments received");

    auto db = store::Database::open(b.path());
    auto r = db->openRecordset(QStringLiteral("Select ReadingTime, BloodSugerLevel, Source, UtcOffset from "
                                              "BloodSugarLevels order by ReadingTime, Source"));
    // Both readings of this instant come back, ordered by source, the strip one first.
    EXPECT_EQ(r->value(0).toDateTime(), MakeDate(2024, 6, 10, 8, 13, 20)) << "the wall clock the person saw";
    // The value has been through whole mg/dl: 7.9 went out as 142 and returns as about 7.89, hence
    // the tolerance.
    EXPECT_NEAR(r->value(1).toDouble(), 7.9, 0.05);
    EXPECT_EQ(r->value(2).toInt(), types::MeterStrip);
    EXPECT_EQ(r->value(3).toInt(), 120);
    r->moveNext();
    EXPECT_NEAR(r->value(1).toDouble(), 7.0, 0.05);
    EXPECT_EQ(r->value(2).toInt(), types::SensorHistory);
    auto d = db->openRecordset(
        QStringLiteral("Select Units, DoseKind, InsulinName from InsulinDoses order by DoseTime"));
    // Ordered by time, the list begins with the meal's 5 U, which arrived inside the meal's
    // treatment and has to become a dose row of its own. The two corrections 30 seconds apart must
    // not merge.
    std::vector<std::pair<double, int>> doses;
    for (; !d->eof(); d->moveNext())
        doses.push_back({d->value(0).toDouble(), d->value(1).toInt()});
    const std::vector<std::pair<double, int>> want{
        {5, types::Rapid}, {1.5, types::Correction}, {2, types::Correction}, {20, types::LongActing}};
    EXPECT_EQ(doses, want) << "the meal's dose is logged beside its carbohydrate";
    // The two foods are not rebuilt in the receiving diary. The meal gets a single entry whose
    // quantity is the 40 g of carbohydrate.
    auto m = db->openRecordset(
        QStringLiteral("Select n.Shrt_Desc, c.Quantity from Meals as m join MealContent as c on "
                       "c.MealID = m.MealNo join NutritionalInformation as n on n.NDB_No = c.NDB_No"));
    EXPECT_EQ(m->value(0).toString(), "Logged carbohydrate");
    EXPECT_DOUBLE_EQ(m->value(1).toDouble(), 40);

    // Two rounds for each diary show that received records are not sent on as new ones, and that a
    // diary does not take back what it sent itself.
    for (const QString& path : {a.path(), b.path(), a.path(), b.path()})
        EXPECT_EQ(SummaryLine(sync(path)),
                  "0 readings and 0 treatments sent; 0 readings and 0 treatments received");
    EXPECT_EQ(server.entries().size(), 3);
    EXPECT_EQ(server.treatments().size(), 4);
    EXPECT_EQ(Count(b.path(), "Select count(*) from BloodSugarLevels"), 3);
    EXPECT_EQ(Count(b.path(), "Select count(*) from InsulinDoses"), 4);
}

// Other programs' records: by their fields, whatever their eventType; off-step doses named.
TEST_F(NightscoutSync, ReceivedTreatmentsAreClassifiedByTheirFields) {
    // Takes the fields by value, so adding the time changes only the copy that is returned.
    const auto treatment = [](const char* at, QJsonObject fields) {
        fields["created_at"] = QString::fromLatin1(at);
        return fields;
    };
    // Three of these five are stored: 3 U without an eventType, a correction of 1 U, and 30 g of
    // carbohydrate, which has no insulin and so makes a meal but no dose. The 1.3 U dose is
    // reported as not stored, and the site change has neither insulin nor carbohydrate to take
    // over.
    server.post("treatments",
                {treatment("2024-06-10T07:00:00.000Z", {{"insulin", 3}}),
                 treatment("2024-06-10T08:00:00.000Z", {{"eventType", "Correction Bolus"}, {"insulin", 1}}),
                 treatment("2024-06-10T09:00:00.000Z", {{"eventType", "Meal Bolus"}, {"carbs", 30}}),
                 treatment("2024-06-10T10:00:00.000Z", {{"eventType", "Correction Bolus"}, {"insulin", 1.3}}),
                 treatment("2024-06-10T11:00:00.000Z", {{"eventType", "Site Change"}})});
    // The first entry's instant is 08:00 UTC. Its offset of -300 minutes puts it at 03:00 on the
    // wall clock, the time the diary is expected to hold.
    server.post("entries",
                {QJsonObject{{"type", "sgv"}, {"sgv", 180}, {"date", 1718006400000.0}, {"utcOffset", -300}},
                 QJsonObject{{"type", "sgv"}, {"sgv", 5}, {"date", 1718006700000.0}},
                 QJsonObject{{"type", "cal"}, {"slope", 900}, {"date", 1718006700000.0}}});
    const SyncResult got = sync(b.path());
    EXPECT_EQ(got.treatmentsReceived, 3);
    EXPECT_EQ(got.readingsReceived, 1) << "a sensor's error code and a calibration are no readings";
    ASSERT_EQ(got.notStored.size(), 1);
    EXPECT_TRUE(got.notStored[0].startsWith("dose of 1.3 units on 10/06/2024 10:00"))
        << qPrintable(got.notStored[0]);
    EXPECT_TRUE(SummaryLine(got).contains("not stored: dose of 1.3 units"));
    // Insulin without an eventType is stored as kind 1, while the named correction is stored as
    // kind 3.
    EXPECT_EQ(Count(b.path(), "Select count(*) from InsulinDoses where Units = 3 and DoseKind = 1"), 1);
    EXPECT_EQ(Count(b.path(), "Select count(*) from InsulinDoses where Units = 1 and DoseKind = 3"), 1);
    EXPECT_EQ(Count(b.path(), "Select count(*) from Meals"), 1);
    EXPECT_EQ(Count(b.path(),
                    "Select count(*) from BloodSugarLevels where ReadingTime = '2024-06-10 03:00:00' "
                    "and UtcOffset = -300"),
              1);
    const SyncResult again = sync(b.path());
    EXPECT_EQ(again.treatmentsReceived + again.readingsReceived, 0);
    EXPECT_TRUE(again.notStored.isEmpty()) << "what could not be stored is named once";

    // A change to another program's treatment, which has no identifier, replaces it by its _id.
    store::Database::open(b.path())->execute(
        QStringLiteral("Update InsulinDoses set Units = 3.5 where Units = 3"));
    EXPECT_EQ(sync(b.path()).treatmentsSent, 1);
    // Still five records: the changed dose took the place of the old one and was not added beside
    // it.
    EXPECT_EQ(server.treatments().size(), 5);
    EXPECT_EQ(Find(server.treatments(), "created_at", "2024-06-10T07:00:00.000Z").value("insulin"), 3.5);
}

TEST_F(NightscoutSync, DeletesAndChangesGoBothWays) {
    fillDiary(a.path());
    sync(a.path());
    sync(b.path());
    {
        // The block closes this database handle before the next sync opens the diary.
        auto db = store::Database::open(a.path());
        db->execute(QStringLiteral("Delete from BloodSugarLevels where Source = ?"), {int(types::TypedIn)});
        db->execute(QStringLiteral("Delete from InsulinDoses where DoseKind = ?"), {int(types::LongActing)});
        db->execute(QStringLiteral("Update InsulinDoses set Units = 2.5 where Units = 1.5"));
    }
    const SyncResult fromA = sync(a.path());
    // Deletes are counted apart from what is sent: one reading and one dose here, while the
    // changed correction is the one treatment sent.
    EXPECT_EQ(fromA.deleted, 2);
    EXPECT_EQ(fromA.treatmentsSent, 1);
    EXPECT_EQ(server.entries().size(), 2);
    EXPECT_TRUE(Find(server.treatments(), "injectedInsulin", 20).isEmpty());
    EXPECT_FALSE(Find(server.treatments(), "insulin", 2.5).isEmpty());

    // Another program changes the sensor value; the second diary changes the strip reading.
    server.post("entries",
                {QJsonObject{{"type", "sgv"}, {"sgv", 150}, {"date", 1718000000000.0}, {"device", "other"}}});
    store::Database::open(b.path())->execute(
        QStringLiteral(
            "Update BloodSugarLevels set BloodSugerLevel = 9.0 where ReadingTime = ? and Source = ?"),
        {MakeDate(2024, 6, 10, 8, 13, 20), int(types::MeterStrip)});
    // One sync carries changes both ways: the sensor value and the correction come in, and the
    // strip reading goes out as 9.0 x 18 = 162.
    const SyncResult fromB = sync(b.path());
    EXPECT_EQ(fromB.readingsReceived, 1);
    EXPECT_EQ(fromB.readingsSent, 1);
    EXPECT_EQ(fromB.treatmentsReceived, 1) << "the changed correction";
    EXPECT_EQ(Find(server.entries(), "type", "mbg").value("mbg"), 162);
    EXPECT_EQ(Count(b.path(), "Select count(*) from InsulinDoses where Units = 2.5"), 1);

    // Both sides change the same reading: the diary's change is kept, and named.
    store::Database::open(a.path())->execute(
        QStringLiteral("Update BloodSugarLevels set BloodSugerLevel = 6.0 where Source = ?"),
        {int(types::SensorHistory)});
    // The diary now holds 6.0 and the server 160 for the same reading, and the first diary has not
    // yet seen either server value posted since its last sync. The entry carries no srvModified,
    // so nothing tells which change is later.
    server.post("entries", {QJsonObject{{"type", "sgv"}, {"sgv", 160}, {"date", 1718000000000.0}}});
    const SyncResult both = sync(a.path());
    ASSERT_EQ(both.conflicts.size(), 1);
    EXPECT_EQ(both.conflicts[0], "reading of 10/06/2024 08:13 (the diary's change kept)");
    EXPECT_TRUE(SummaryLine(both).contains("1 conflict, changed on both sides"));
    // The diary's value replaces the server's: 6.0 x 18 = 108.
    EXPECT_EQ(Find(server.entries(), "type", "sgv").value("sgv"), 108);
}

// The server's srvModified, when an app gives it, decides which change is later.
TEST_F(NightscoutSync, LaterServerChangeWinsWhenTheServerTellsItsTime) {
    AddDose(a.path(), MakeDate(2024, 6, 10, 11, 0), 2, types::Rapid);
    sync(a.path());
    // Starting from the server's own copy keeps its identifying fields, so the post below changes
    // this treatment and does not add another.
    QJsonObject t = server.treatments()[0].toObject();
    store::Database::open(a.path())->execute(QStringLiteral("Update InsulinDoses set Units = 3"));
    t["insulin"] = 4;
    // One minute ahead of now, and so clearly later than the diary change made just above.
    t["srvModified"] = double(QDateTime::currentMSecsSinceEpoch() + 60000);
    server.post("treatments", {t});
    const SyncResult got = sync(a.path());
    ASSERT_EQ(got.conflicts.size(), 1);
    EXPECT_TRUE(got.conflicts[0].endsWith("(the server's change kept)"));
    EXPECT_EQ(Count(a.path(), "Select count(*) from InsulinDoses where Units = 4"), 1);
}

// Pages of a few records, always with a date clause: the server would answer recent days only.
TEST_F(NightscoutSync, PagesBackwardsWithDateWindowsAndSendsInBatches) {
    // Eleven readings five minutes apart, from 08:00 to 08:50. The strip reading at 08:00 makes
    // twelve and puts two records on the oldest instant, where paging by date could lose one.
    for (int i = 0; i < 11; ++i)
        AddReading(a.path(), MakeDate(2024, 6, 10, 8, 0).addSecs(i * 300), 5 + i * 0.1, types::SensorHistory);
    AddReading(a.path(), MakeDate(2024, 6, 10, 8, 0), 6.6, types::MeterStrip); // same instant as a sensor one
    EXPECT_EQ(sync(a.path(), 4).readingsSent, 12);
    const SyncResult got = sync(b.path(), 4);
    EXPECT_EQ(got.readingsReceived, 12);
    // The server's request list covers the syncs of both diaries.
    int gets = 0, posts = 0;
    for (const QString& r : server.requests()) {
        if (r.startsWith("GET /api/v1/entries")) {
            ++gets;
            EXPECT_TRUE(r.contains("find[date][$gte]=")) << qPrintable(r);
        }
        if (r.startsWith("GET /api/v1/treatments")) {
            EXPECT_TRUE(r.contains("find[created_at][$gte]="));
        }
        if (r.startsWith("POST /api/v1/entries")) ++posts;
    }
    // Twelve readings in batches of four.
    EXPECT_EQ(posts, 3);
    EXPECT_GE(gets, 5) << "pages of four";
    EXPECT_EQ(sync(b.path(), 4).readingsReceived, 0);
}

TEST_F(NightscoutSync, FromLimitsTheFirstSyncOnly) {
    AddReading(a.path(), MakeDate(2024, 5, 1, 8, 0), 5.0, types::MeterStrip);
    AddReading(a.path(), MakeDate(2024, 6, 10, 8, 0), 6.0, types::MeterStrip);
    AddDose(a.path(), MakeDate(2024, 5, 1, 8, 0), 2, types::Rapid);
    SyncOptions o = options();
    // Leaves out the reading and the dose of 1 May.
    o.from = QDate(2024, 6, 1);
    const SyncResult first = Sync(a.path(), o);
    EXPECT_EQ(first.readingsSent, 1);
    EXPECT_EQ(first.treatmentsSent, 0);
    AddReading(a.path(), MakeDate(2024, 6, 11, 8, 0), 7.0, types::MeterStrip);
    // If the bound were forgotten, the reading of 1 May would go out too and the count would be 2.
    EXPECT_EQ(sync(a.path()).readingsSent, 1) << "later syncs go on from the first one's bound";
}

TEST_F(NightscoutSync, CancelKeepsCompletedBatchesAndTheNextSyncGoesOn) {
    for (int i = 0; i < 10; ++i)
        AddReading(a.path(), MakeDate(2024, 6, 10, 8, 0).addSecs(i * 300), 6, types::SensorHistory);
    sync(a.path());
    SyncOptions o = options();
    o.batchSize = 3;
    int batches = 0;
    // Returning false asks the sync to stop. The first call gives 1 < 2 and goes on, the second
    // gives 2 < 2 and stops, after the second page has been stored.
    o.progress = [&](const QString&) { return ++batches < 2; };
    const SyncResult cancelled = Sync(b.path(), o);
    EXPECT_TRUE(cancelled.cancelled);
    // The newest page holds 08:45, 08:40 and 08:35. The next one starts again at 08:35, so it adds
    // only 08:30 and 08:25: 3 + 2 = 5.
    EXPECT_EQ(cancelled.readingsReceived, 5)
        << "two pages of three, the second from the first's oldest instant";
    EXPECT_EQ(Count(b.path(), "Select count(*) from BloodSugarLevels"), 5);
    EXPECT_TRUE(SummaryLine(cancelled).endsWith("cancelled, the next sync goes on from here"));
    o.progress = {};
    // The five older readings, 08:20 down to 08:00, are still fetched although newer ones are
    // already stored.
    EXPECT_EQ(Sync(b.path(), o).readingsReceived, 5);
    EXPECT_EQ(Count(b.path(), "Select count(*) from BloodSugarLevels"), 10);

    // A server failing mid-way: the batches before stay, and nothing is sent twice.
    for (int i = 0; i < 10; ++i)
        AddReading(b.path(), MakeDate(2024, 6, 12, 8, 0).addSecs(i * 300), 7, types::MeterStrip);
    // The batch size is still 3, so two posts bring 6 of the 10 new readings to the server before
    // the third fails. The sync after that sends the other 4, and the server ends with 10 + 10 =
    // 20.
    server.failPostsAfter(2);
    EXPECT_THROW(Sync(b.path(), o), SyncError);
    server.failPostsAfter(-1);
    EXPECT_EQ(Sync(b.path(), o).readingsSent, 4);
    EXPECT_EQ(server.entries().size(), 20);
}

// Every way the server can fail ends the sync with a message that names no secret.
TEST_F(NightscoutSync, FailuresAreNamed) {
    AddReading(a.path(), MakeDate(2024, 6, 10, 8, 0), 6, types::MeterStrip);
    // Listening on port 0 lets the system pick a free port. Once closed, its number gives an
    // address where a connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // A setup changes either the options of one sync or the state of the shared server, and says
    // is a part of the message expected.
    struct Case {
        const char* name;
        std::function<void(SyncOptions&)> setup;
        const char* says;
    } cases[] = {
        {"unreachable", [&](SyncOptions& o) { o.url = unreachable; }, "cannot be reached"},
        {"wrong secret", [](SyncOptions& o) { o.credential.value = "not-the-secret"; },
         "refused the API secret (HTTP 401)"},
        {"wrong token",
         [](SyncOptions& o) {
             o.credential = {Credential::Token, "nope"};
         },
         "refused the token"},
        {"html", [&](SyncOptions&) { server.setAnswer(NightscoutServer::Answer::Html); }, "is not JSON"},
        {"cut off", [&](SyncOptions&) { server.setAnswer(NightscoutServer::Answer::CutOffJson); },
         "is not JSON"},
        {"no address", [](SyncOptions& o) { o.url = "ftp://example"; }, "is not a server address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncOptions o = options();
        c.setup(o);
        // The exception is caught by hand because its text has to be checked, both for what it
        // must say and for what it must not.
        try {
            Sync(a.path(), o);
            ADD_FAILURE() << "no error";
        } catch (const SyncError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(server.secret()));
            EXPECT_FALSE(e.message().contains(QLatin1String("nope")));
        }
        // The answer mode belongs to the server and would otherwise carry over into the next case.
        server.setAnswer(NightscoutServer::Answer::Normal);
    }
    EXPECT_TRUE(server.entries().isEmpty());
    // The reading still counts as unsent after all the failed attempts.
    EXPECT_EQ(Sync(a.path(), options()).readingsSent, 1) << "a failed sync left nothing half done";
}

} // namespace
