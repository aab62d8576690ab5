// The bridge's INI reader, database query, text split and small helpers.

#include <sqlite3.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge_root.h"
#include "plcbridge/rcihal/rci_utils.h"

using namespace plcbridge;

namespace {

// slots is the count the split returns, which can exceed the pieces really cut. In "aaa" the
// delimiter "aa" occurs at 0 and, overlapping, at 1, so there are three slots, but cutting yields
// only "" and "a" and leaves the third null.
struct SplitCase {
    const char *text;
    const char *delim;
    int slots;
    std::vector<const char *> pieces;  // nullptr: the slot stays empty
};

TEST(BridgeSplit, PiecesAndSlotCounts)
{
    const SplitCase cases[] = {
        {"a,,b", ",", 3, {"a", "", "b"}},
        {"a,b,", ",", 3, {"a", "b", ""}},
        {"", ",", 1, {""}},
        {"aaa", "aa", 3, {"", "a", nullptr}},
        {"MoveL;;1;2", ";;", 2, {"MoveL", "1;2"}},
    };
    for (const SplitCase &c : cases) {
        int count = -1;
        char **list = nullptr;
        // The split returns 1 for success and 0 for refused input, the reverse of the INI lookup
        // further down.
        ASSERT_EQ(string_to_string_list(c.text, c.delim, &count, &list), 1) << c.text;
        ASSERT_EQ(count, c.slots) << c.text;
        for (int i = 0; i < count; ++i) {
            if (c.pieces[i] == nullptr)
                EXPECT_EQ(list[i], nullptr) << c.text << " slot " << i;
            else
                EXPECT_STREQ(list[i], c.pieces[i]) << c.text << " slot " << i;
        }
        // Takes the slot count, including slots left null, and resets the caller's pointer.
        string_list_free(&list, count);
        EXPECT_EQ(list, nullptr);
    }
    int count = 0;
    // Starts as null, so the check at the end shows that refused input leaves the list alone.
    char **list = nullptr;
    EXPECT_EQ(string_to_string_list(nullptr, ",", &count, &list), 0);
    EXPECT_EQ(string_to_string_list("a", "", &count, &list), 0);  // an empty delimiter would never end
    EXPECT_EQ(list, nullptr);
}

TEST(BridgeHelpers, PrintedLengthAndTimeCarry)
{
    // The sign counts as a character: -120 takes 4.
    EXPECT_EQ(get_n_len(-120), 4);
    EXPECT_EQ(get_n_len(0), 1);
    // Written as a subtraction because 2147483648 does not fit an int. The smallest value has no
    // positive counterpart in an int, so it is the edge case for the sign: ten digits and a minus
    // make 11.
    EXPECT_EQ(get_n_len(-2147483647 - 1), 11);
    // The nanoseconds add up to 1000000000, exactly one second, so 5 + 0 becomes 6 and the rest is
    // 0; a carry only above that sum would leave an invalid tv_nsec.
    struct timespec a = {5, 999999999L}, b = {0, 1};
    struct timespec s = my_timespec_add(a, b);
    EXPECT_EQ(s.tv_sec, 6);
    EXPECT_EQ(s.tv_nsec, 0);
}

class BridgeIni : public BridgeRoot {
protected:
    int find(const char *section, const char *key, std::string *value, int *line = nullptr)
    {
        // Prefilled so that a failed lookup also shows whether the caller's buffer was left alone.
        char buf[255] = "untouched";
        int ret = ConfigFindEntry("/etc/test.config", section, key, line, buf);
        *value = buf;
        return ret;
    }
};

TEST_F(BridgeIni, LookupRules)
{
    struct Case {
        const char *content;
        // The lookup's return value, so 0 means found and 1 means not found.
        int found;
        const char *value;
    };
    // In the first row ROBOT_TYPE_X comes before the wanted key: a comparison by prefix would
    // return 9 instead of 5.
    const Case cases[] = {
        {"[USER_PARAM]\nROBOT_TYPE_X = 9\nROBOT_TYPE=5\n", 0, "5"},
        {"[USER_PARAM]\n   ROBOT_TYPE   =   5   \t\n", 0, "5"},
        {"[USER_PARAM]\n;ROBOT_TYPE = 7\n#ROBOT_TYPE = 8\nROBOT_TYPE = 5\n", 0, "5"},
        {"[USER_PARAM]\nROBOT_TYPE 7\nROBOT_TYPE = 5\n", 1, "untouched"},  // no "=" ends the lookup
        {"[USER_PARAM]\nROBOT_TYPE =\n", 1, "untouched"},
        {"[OTHER]\nROBOT_TYPE = 5\n", 1, "untouched"},
        {"[USER_PARAM]\nA = 1\n[NEXT]\nROBOT_TYPE = 5\n", 1, "untouched"},
        {"[USER_PARAM]\r\nROBOT_TYPE = 5\r\n", 0, "5"},            // DOS endings only warn
        {"[USER_PARAM]\nROBOT_TYPE = 5\rX\n", 1, "untouched"},     // a stray carriage return fails
        {"[user_param]\nROBOT_TYPE = 5\n", 1, "untouched"},        // names are case-sensitive
    };
    for (const Case &c : cases) {
        writeFile("/etc/test.config", c.content);
        std::string value;
        EXPECT_EQ(find("USER_PARAM", "ROBOT_TYPE", &value), c.found) << c.content;
        EXPECT_EQ(value, c.value) << c.content;
    }
    char buf[255];
    // A file that cannot be opened gives the same 1 as a missing key.
    EXPECT_EQ(ConfigFindEntry("/etc/missing.config", nullptr, "A", nullptr, buf), 1);
}

TEST_F(BridgeIni, LineNumbersCountPiecesOfLongLines)
{
    std::string longComment = "#" + std::string(150, 'x') + "\n";
    writeFile("/etc/test.config", "A = 1\n" + longComment + "B = two words \n");
    std::string value;
    int line = 0;
    // A null section finds keys that stand under no section heading. Blanks inside the value stay,
    // the trailing one is cut.
    ASSERT_EQ(find(nullptr, "B", &value, &line), 0);
    EXPECT_EQ(value, "two words");
    EXPECT_EQ(line, 4);  // the 151-character comment is read as two pieces
}

class BridgeQuery : public BridgeRoot {};

TEST_F(BridgeQuery, TableFormAndFailures)
{
    // The rows go in with id 2 first, so the sorted result cannot come from the insertion order.
    makeDatabase("/db/t.db",
                 "create table t(id integer, name text);"
                 "insert into t values(2,'b');insert into t values(1,NULL);"
                 "create table empty(id integer);");
    char **table = nullptr;
    int nrow = 0, ncol = 0;
    ASSERT_EQ(select_info_sqlite3("/db/t.db", "select * from t order by id ASC", &table, &nrow, &ncol), 0);
    ASSERT_EQ(nrow, 2);
    ASSERT_EQ(ncol, 2);
    // The table is one flat array with the column names first: with two columns, cells 0 and 1 are
    // names, row one starts at 2, and its name is cell 3.
    EXPECT_STREQ(table[0], "id");
    EXPECT_STREQ(table[2], "1");
    EXPECT_EQ(table[3], nullptr);  // a NULL cell
    // On success the table belongs to the caller and must be released with SQLite's own function.
    sqlite3_free_table(table);

    // A valid query without rows counts as a failure too, and the message on standard output is
    // what tells it from an SQL error.
    testing::internal::CaptureStdout();
    EXPECT_EQ(select_info_sqlite3("/db/t.db", "select * from empty", &table, &nrow, &ncol), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("There is no data!"), std::string::npos);
    EXPECT_EQ(select_info_sqlite3("/db/t.db", "select * from nothere", &table, &nrow, &ncol), -1);
    // A missing database is an error and is not created.
    EXPECT_EQ(select_info_sqlite3("/db/none.db", "select 1", &table, &nrow, &ncol), -1);
    EXPECT_FALSE(std::filesystem::exists(host("/db/none.db")));
}

}  // namespace
