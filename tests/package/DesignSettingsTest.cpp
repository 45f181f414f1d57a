// The design settings against real registry-store and ini files in a
// temporary folder.
#include "OvDesignSettings.h"

#include "orvlib/OvTypes.h"
#include "rtl/Classes.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class DesignSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRegistry::setStorePathOverride(tmp.file("registry"));
        tmp.write("registry", "[Software\\Orvanta]\nRootDir=" + tmp.path().toUtf8() + "\n");
        savedServerType = DefServerType;
    }
    void TearDown() override
    {
        TRegistry::setStorePathOverride(QString());
        DefServerType = savedServerType;
    }

    void ini(const QByteArray &Content) { tmp.write("orvlib.ini", Content); }
    QByteArray ini() const { return tmp.read("orvlib.ini"); }
    QStringList recent(TDesignSettings &S) { return S.RecentDatabases()->toStringList(); }

    TempFolder tmp;
    TOvServerType savedServerType{};
};

TEST_F(DesignSettingsTest, NoIniFileGivesDefaultsAndCreatesNothing)
{
    TDesignSettings s;
    EXPECT_EQ(s.RootDir(), tmp.path()) << "root directory from the registry store";
    EXPECT_EQ(s.IniFileName(), tmp.file("orvlib.ini"));
    EXPECT_TRUE(recent(s).isEmpty());
    EXPECT_TRUE(s.DbParams()->IsEmpty());
    EXPECT_TRUE(s.SQLEditor()) << "switch defaults to on";
    EXPECT_EQ(s.ReadDefaultServerType(), DefServerType) << "no entry keeps the runtime default";
    s.SaveAll();
    EXPECT_FALSE(tmp.exists("orvlib.ini")) << "saving an empty list must not create the file";
}

TEST_F(DesignSettingsTest, RootDirFallsBackToCurrentDirectory)
{
    tmp.write("registry",
              "[Software\\Orvanta]\nRootDir=" + tmp.file("no-such-dir").toUtf8() + "\n");
    {
        TDesignSettings s;
        EXPECT_EQ(s.RootDir(), ".") << "a directory that does not exist is dropped";
        EXPECT_EQ(s.IniFileName(), QDir::current().absoluteFilePath("orvlib.ini"));
    }
    tmp.write("registry", "[Software\\Other]\nRootDir=/tmp\n");
    TDesignSettings missingKey;
    EXPECT_EQ(missingKey.RootDir(), ".") << "missing key";
    QFile::remove(tmp.file("registry"));
    TDesignSettings missingStore;
    EXPECT_EQ(missingStore.RootDir(), ".") << "missing store file";
}

TEST_F(DesignSettingsTest, RecentListLoadsAtMostMaxCountAndStopsAtGap)
{
    QByteArray twelve = "[RecentDatabases]\n";
    for (int i = 0; i < 12; ++i)
        twelve += QString::asprintf("Item%.2d=db%d\n", i, i).toUtf8();
    ini(twelve);
    {
        TDesignSettings s;
        EXPECT_EQ(recent(s), QStringList({"db0", "db1", "db2", "db3", "db4", "db5", "db6", "db7"}))
            << "MaxCount absent: eight entries";
        s.SaveAll();
        EXPECT_EQ(ini(), "[RecentDatabases]\nItem00=db0\nItem01=db1\nItem02=db2\nItem03=db3\n"
                         "Item04=db4\nItem05=db5\nItem06=db6\nItem07=db7\n")
            << "the section holds exactly the entries in memory and no MaxCount";
    }
    ini("[RecentDatabases]\nItem00=a\nItem01=b\nItem03=d\n");
    TDesignSettings gap;
    EXPECT_EQ(recent(gap), QStringList({"a", "b"})) << "a gap ends the list";
}

// An entry counts by the key the list writes for it, in any letter case;
// near misses are other keys, and the list ends where its next key is missing.
TEST_F(DesignSettingsTest, RecentListReadsItsKeysExactlyAsWritten)
{
    ini("[RecentDatabases]\nmaxCOUNT=20\nITEM00=a\nitem01=b\nItem01=shadowed\nItem02=c\n"
        "Item2=not-2\nItem002=not-2\nItem03 = d\nItem3=not-3\nItem-3=not-3\nItem04=\n"
        "Item05=after-empty\nItem0000000000000000004=huge\n");
    TDesignSettings s;
    EXPECT_EQ(recent(s), QStringList({"a", "b", "c", "d"}))
        << "first spelling of a key wins; an empty item ends the list like a missing one";
    QByteArray hundred = "[RecentDatabases]\nMaxCount=200\n";
    for (int i = 101; i-- > 0;)
        hundred += QString::asprintf("Item%.2d=db%d\n", i, i).toUtf8();
    ini(hundred);
    TDesignSettings many;
    ASSERT_EQ(many.RecentDatabases()->Count(), 101) << "entries written in any order";
    EXPECT_EQ(many.RecentDatabases()->Strings(100), "db100") << "Item100 has three digits";
}

TEST_F(DesignSettingsTest, MaxCountIsKeptAcrossGrowth)
{
    ini("[RecentDatabases]\nMaxCount=3\nItem00=a\nItem01=b\nItem02=c\nItem03=d\nItem04=e\n");
    {
        TDesignSettings s;
        EXPECT_EQ(recent(s), QStringList({"a", "b", "c"}));
        s.AddLastUsedDatabase("x");
        s.AddLastUsedDatabase("y");
        EXPECT_EQ(recent(s), QStringList({"y", "x", "a", "b", "c"})) << "never trimmed in memory";
        s.SaveAll();
    }
    TDesignSettings next;
    EXPECT_EQ(recent(next), QStringList({"y", "x", "a"})) << "MaxCount 3 written back and applied";
    EXPECT_TRUE(ini().contains("Item04=c")) << "all five entries were written";
    EXPECT_TRUE(ini().contains("MaxCount=3"));
}

TEST_F(DesignSettingsTest, NegativeOrDefaultMaxCountDisappearsAtSave)
{
    ini("[RecentDatabases]\nMaxCount=-2\nItem00=a\n");
    {
        TDesignSettings s;
        EXPECT_TRUE(recent(s).isEmpty()) << "a negative maximum loads nothing";
        s.AddLastUsedDatabase("n");
        s.SaveAll();
    }
    EXPECT_EQ(ini(), "[RecentDatabases]\nItem00=n\n");
    ini("[RecentDatabases]\nMaxCount=8\nItem00=a\n");
    TDesignSettings eight;
    eight.AddLastUsedDatabase("b");
    eight.SaveAll();
    EXPECT_EQ(ini(), "[RecentDatabases]\nItem00=b\nItem01=a\n");
}

TEST_F(DesignSettingsTest, AddLastUsedDatabaseMovesWithoutChangingCase)
{
    ini("[RecentDatabases]\nItem00=first\nItem01=second\nItem02=abc\n");
    TDesignSettings s;
    s.AddLastUsedDatabase("ABC");
    EXPECT_EQ(recent(s), QStringList({"abc", "first", "second"})) << "moved, stored spelling kept";
    s.AddLastUsedDatabase("Abc");
    EXPECT_EQ(recent(s), QStringList({"abc", "first", "second"})) << "already at the top";
    s.AddLastUsedDatabase("");
    s.AddLastUsedDatabase("   ");
    EXPECT_EQ(recent(s).size(), 3) << "blank names are not recorded";
}

TEST_F(DesignSettingsTest, AddBeforeFirstReadLoadsStoredEntriesFirst)
{
    ini("[RecentDatabases]\nItem00=old1\nItem01=old2\n");
    {
        TDesignSettings s;
        s.AddLastUsedDatabase("new");
        s.SaveAll();
    }
    EXPECT_EQ(ini(), "[RecentDatabases]\nItem00=new\nItem01=old1\nItem02=old2\n");
}

TEST_F(DesignSettingsTest, SQLEditorSwitchReadsOnce)
{
    const struct
    {
        QByteArray value;
        bool expected;
    } rows[] = {{"0", false}, {"1", true}, {"7", true}, {"", true}, {"off", true}, {"-1", true}};
    for (const auto &row : rows) {
        ini("[SQLEditor]\nEnabled=" + row.value + "\n");
        TDesignSettings s;
        EXPECT_EQ(s.SQLEditor(), row.expected) << "Enabled=" << row.value.constData();
        ini("[SQLEditor]\nEnabled=" + QByteArray(row.expected ? "0" : "1") + "\n");
        EXPECT_EQ(s.SQLEditor(), row.expected) << "a later change of the file is not seen";
    }
}

TEST_F(DesignSettingsTest, DbParamsSaveKeepsFirstValueAndMemoryCopy)
{
    ini("[TOvDatabase_Params]\nold=1\n");
    TDesignSettings s;
    EXPECT_EQ(s.DbParams()->toStringList(), QStringList({"old=1"}));
    TStringList list;
    list.SetText("A=1\nB=2\nA=3");
    s.SaveDbParams(&list);
    EXPECT_EQ(ini(), "[TOvDatabase_Params]\nA=1\nB=2\n") << "a repeated name is stored once";
    EXPECT_EQ(s.DbParams()->toStringList(), QStringList({"A=1", "B=2", "A=3"}))
        << "memory holds the exact copy";
    TDesignSettings fresh;
    EXPECT_EQ(fresh.DbParams()->toStringList(), QStringList({"A=1", "B=2"}));
}

TEST_F(DesignSettingsTest, DbParamsEmptySectionIsReadAgain)
{
    TDesignSettings s;
    EXPECT_TRUE(s.DbParams()->IsEmpty());
    ini("[TOvDatabase_Params]\nuser=sa\n");
    EXPECT_EQ(s.DbParams()->toStringList(), QStringList({"user=sa"}));
}

TEST_F(DesignSettingsTest, DbParamsThatCannotBeStoredLoseNothing)
{
    ini("[TOvDatabase_Params]\nuser=sa\n");
    TDesignSettings s;
    TStringList list;
    list.Add("[weird=1");
    list.Add("ok=2");
    EXPECT_THROW(s.SaveDbParams(&list), Exception);
    EXPECT_EQ(ini(), "[TOvDatabase_Params]\nuser=sa\n") << "the saved defaults stay whole";
    EXPECT_EQ(s.DbParams()->toStringList(), QStringList({"user=sa"})) << "memory not updated";

    TStringList noName;
    noName.SetText("plain line\n host = h1 ");
    s.SaveDbParams(&noName);
    EXPECT_EQ(ini(), "[TOvDatabase_Params]\nhost=\" h1 \"\n")
        << "a line without a name stays in memory only; blanks around a key are dropped";
    EXPECT_EQ(s.DbParams()->Count(), 2);
}

TEST_F(DesignSettingsTest, DefaultServerTypeRoundTrip)
{
    DefServerType = TOvServerType::stSQLite;
    TDesignSettings s;
    s.WriteDefaultServerType(TOvServerType::stPostgreSQL);
    EXPECT_EQ(DefServerType, TOvServerType::stPostgreSQL);
    EXPECT_EQ(s.ReadDefaultServerType(), TOvServerType::stPostgreSQL);
    EXPECT_TRUE(
        ini().contains("ServerType=" + GetServerTypeName(TOvServerType::stPostgreSQL).toUtf8()));

    ini("[TOvDatabase]\nServerType=NoSuchServer\n");
    DefServerType = TOvServerType::stPostgreSQL;
    EXPECT_EQ(s.ReadDefaultServerType(), TOvServerType::stPostgreSQL)
        << "unknown name keeps the default";
}

TEST_F(DesignSettingsTest, FailedWritesPropagateAndKeepState)
{
    ini("[TOvDatabase]\nServerType=" + GetServerTypeName(TOvServerType::stSQLite).toUtf8() + "\n");
    TDesignSettings s;
    DefServerType = TOvServerType::stSQLite;
    QFile::remove(tmp.file("orvlib.ini"));
    QDir(tmp.path()).mkdir("orvlib.ini"); // a folder where the file should be
    EXPECT_THROW(s.WriteDefaultServerType(TOvServerType::stPostgreSQL), Exception);
    EXPECT_EQ(DefServerType, TOvServerType::stSQLite)
        << "DefServerType unchanged after a failed write";
    s.AddLastUsedDatabase("kept");
    EXPECT_NO_THROW(s.SaveAll()) << "the unload save swallows failures";
}

} // namespace

namespace {

TEST_F(DesignSettingsTest, ANameTheFileCannotHoldIsLeftOutAlone)
{
    ini("[RecentDatabases]\nItem00=stored.db\n");
    {
        TDesignSettings s;
        s.AddLastUsedDatabase("first.db");
        s.AddLastUsedDatabase("two\nlines.db");
        s.AddLastUsedDatabase("last.db");
        EXPECT_EQ(recent(s).size(), 4);
        s.SaveAll();
    }
    EXPECT_EQ(ini(), "[RecentDatabases]\nItem00=last.db\nItem01=first.db\nItem02=stored.db\n")
        << "every other entry saved, numbered without a gap";
}

TEST_F(DesignSettingsTest, SavingTheListKeepsBytesItDoesNotChange)
{
    // A Latin-1 name stored by another program, and another section beside it.
    const QByteArray original = "[Other]\r\nnote=caf\xE9\r\n[RecentDatabases]\r\n"
                                "Item00=\xE9t\xE9.db\r\n";
    ini(original);
    {
        TDesignSettings s;
        EXPECT_EQ(recent(s), QStringList{QString::fromUtf8("été.db")});
        s.AddLastUsedDatabase("new.db");
        s.SaveAll();
    }
    EXPECT_EQ(ini(), "[Other]\r\nnote=caf\xE9\r\n[RecentDatabases]\r\nItem00=new.db\r\n"
                     "Item01=\xE9t\xE9.db\r\n")
        << "the Latin-1 entry and the other section keep their bytes";
}

TEST_F(DesignSettingsTest, ALongRecentListLoadsAndSavesInOneRead)
{
    constexpr int Count = 20000;
    QByteArray text = "[RecentDatabases]\nMaxCount=" + QByteArray::number(Count) + "\n";
    for (int i = 0; i < Count; ++i)
        text += QString::asprintf("Item%.2d=db%d\n", i, i).toUtf8();
    ini(text);
    TDesignSettings s;
    const QStringList list = recent(s);
    ASSERT_EQ(list.size(), Count);
    EXPECT_EQ(list.last(), QStringLiteral("db%1").arg(Count - 1));
    s.AddLastUsedDatabase(QStringLiteral("db%1").arg(Count / 2));
    s.SaveAll();
    TDesignSettings next;
    EXPECT_EQ(recent(next).size(), Count);
    EXPECT_EQ(recent(next).first(), QStringLiteral("db%1").arg(Count / 2));
}

TEST_F(DesignSettingsTest, AnUnreadableRegistryStoreReadsAsMissingAndSaysWhere)
{
    QFile::remove(tmp.file("registry"));
    QDir(tmp.path()).mkdir("registry"); // a folder where the store should be
    TDesignSettings s;
    EXPECT_EQ(s.RootDir(), ".") << "as if the key were missing";
    const QString notice = s.Notice();
    EXPECT_TRUE(notice.contains(tmp.file("registry")) && notice.contains("folder"))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QDir::current().absoluteFilePath("orvlib.ini")))
        << "the ini file in use: " << notice.toStdString();

    QDir(tmp.path()).rmdir("registry");
    tmp.write("registry", "[Software\\Orvanta]\nRootDir=" + tmp.path().toUtf8() + "\n");
    TDesignSettings fine;
    EXPECT_TRUE(fine.Notice().isEmpty()) << fine.Notice().toStdString();
}

TEST_F(DesignSettingsTest, FifosNeverHangTheSettings)
{
    QFile::remove(tmp.file("registry"));
    ASSERT_EQ(mkfifo(QFile::encodeName(tmp.file("registry")).constData(), 0600), 0);
    {
        TDesignSettings s;
        EXPECT_EQ(s.RootDir(), ".");
        EXPECT_TRUE(s.Notice().contains("FIFO")) << s.Notice().toStdString();
    }
    QFile::remove(tmp.file("registry"));
    tmp.write("registry", "[Software\\Orvanta]\nRootDir=" + tmp.path().toUtf8() + "\n");
    ASSERT_EQ(mkfifo(QFile::encodeName(tmp.file("orvlib.ini")).constData(), 0600), 0);
    DefServerType = TOvServerType::stSQLite;
    TDesignSettings s;
    EXPECT_EQ(s.ReadDefaultServerType(), TOvServerType::stSQLite) << "read as empty, at once";
    EXPECT_TRUE(s.SQLEditor());
    EXPECT_TRUE(recent(s).isEmpty());
    const QString notice = s.Notice();
    EXPECT_TRUE(notice.contains("FIFO") && notice.contains(tmp.file("orvlib.ini")))
        << notice.toStdString();
    EXPECT_THROW(s.WriteDefaultServerType(TOvServerType::stPostgreSQL), Exception);
    EXPECT_EQ(DefServerType, TOvServerType::stSQLite);
}

TEST_F(DesignSettingsTest, PasswordsNeverReachTheHistory)
{
    const struct
    {
        QString given, recorded;
    } rows[] = {
        {"postgresql://ann:s3cret@db.example:5433/shop?sslmode=require",
         "postgresql://ann@db.example:5433/shop?sslmode=require"},
        {"postgres://ann@db.example/shop?password=s3cret&application_name=x",
         "postgres://ann@db.example/shop?application_name=x"},
        {"host=db.example password=s3cret dbname=shop", "host=db.example dbname=shop"},
        {"host=db.example password = 'my s3cret' dbname='my shop'",
         "host=db.example dbname='my shop'"},
        {"host=db.example password='s3cret\\' x' dbname=shop", "host=db.example dbname=shop"},
        {"db.example:5432/shop", "db.example:5432/shop"},
        {"/data/password=s3cret.db", "/data/password=s3cret.db"},
    };
    TDesignSettings s;
    for (const auto &row : rows) {
        s.AddLastUsedDatabase(row.given);
        EXPECT_EQ(s.RecentDatabases()->Strings(0), row.recorded) << row.given.toStdString();
    }
    s.SaveAll();
    EXPECT_EQ(ini().count("s3cret"), 1)
        << "only in the file name; no password in the file: " << ini().constData();
    EXPECT_EQ(QFile::permissions(tmp.file("orvlib.ini")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "the ini file the package creates is readable by its owner only";
}

} // namespace
