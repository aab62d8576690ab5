// Record text forms, field splitting, the checksum suffix and the text
// converters of the robot-variable records.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/framework/rovar_tc.h"
#include "rovar_fields.h"
#include "basetools/tests/test_paths.h"

namespace {

// Cuts at commas with the splitter under test. Empty pieces at the start or in the middle count,
// but a single trailing comma adds none, so "0,0," gives two pieces.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> pieces;
    strint_split(text, pieces, ",");
    return pieces;
}

size_t value_count(const std::string &text) { return split(text).size(); }

// "1,2,...,n" (or from first on).
std::string numbers(int n, int first = 1)
{
    // Each value tells its own place in the list: numbers(3, 11) gives "11,12,13". The reader
    // tests use this to see which piece landed in which field. A count of 0 gives the empty text.
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i > 0) s += ',';
        s += std::to_string(first + i);
    }
    return s;
}

template <class T>
bool all_zero(const T &r)
{
    // The comparison covers the raw bytes, padding included, so a -0.0 would count as not zero.
    // The reference has static storage, which starts as zero bytes and keeps large records off the
    // stack.
    static const T zero{};
    return memcmp(static_cast<const void *>(&r), static_cast<const void *>(&zero), sizeof r) == 0;
}

template <class T>
std::unique_ptr<T> fresh()
{
    // The parentheses after T ask for value initialisation, which the empty-record check in
    // RoundTrip relies on. The heap is used because a recording holds 500 samples of 104 values,
    // too much to place freely on a stack.
    return std::unique_ptr<T>(new T());
}

// Distinct values, field after field: doubles in thousandths with both
// signs, integers negative and near the 32-bit ends, unsigned values with
// the top bit set, enumerations outside their members.
struct Filler {
    // Counts the fields over the whole record, so two swapped fields of the same type come back
    // with each other's values and are noticed.
    int k = 0;
    template <class T>
    void operator()(T &a, T &)
    {
        k++;
        if constexpr (std::is_floating_point<T>::value) {
            // Field 1 gets -7.919, field 2 gets 15.838 and field 13 gets -2.947, since 102947
            // wraps to 2947. As 7919 shares no factor with 100000, values repeat only after 100000
            // fields. Three decimals are what the text form keeps, so nothing is lost in writing.
            a = (k % 2 ? -1.0 : 1.0) * ((k * 7919) % 100000) / 1000.0;
        } else if constexpr (std::is_unsigned<T>::value) {
            // Field 1 gets 2147484625, which is above the signed range and therefore passes
            // through the text as a negative number.
            a = 0x80000000u + (unsigned)k * 977u;
        } else {
            // Fields 1, 2 and 3 get -1000003, 2 and 2147483003. The large form stays within 32
            // bits up to field 647, so a record with integers further down would need another
            // formula.
            const KELM_INT32 v = k % 3 == 0 ? 2147483000 + k : (k % 3 == 1 ? -k * 1000003 : k);
            a = static_cast<T>(v);
        }
    }
};

struct Compare {
    int differences = 0;
    template <class T>
    void operator()(T &a, T &b)
    {
        if constexpr (std::is_floating_point<T>::value) {
            // The negated form also counts a NaN as a difference, because both of its comparisons
            // are false. The tolerance absorbs the rounding between decimal text and binary value.
            if (!(a - b < 1e-9 && b - a < 1e-9)) differences++;
        } else if (a != b) {
            differences++;
        }
    }
};

// The records whose writer's own text reads back as the all-zero record.
const std::set<std::string> kReadsAsZero = {
    "ROVAR_CART_POS_STRUCT",           // 9 written, 6 read
    "ROVAR_ROBOT_VEL_STRUCT",          // 19 written, 18 read
    "ROVAR_CURRENT_POSITION_STRUCT",   // 38 written, 32 read
    "ROVAR_ROBOT_INNER_ORI_STRUCT",    // 6 comma pieces written, 8 read
    "ROVAR_TRACKING_OBJECT_DATA_STRUCT",  // 13 written, 10 read
    "ROVAR_TIME_DATA_STRUCT",          // read-only: written as the empty text
};
// Checked in a test of their own: the point's form depends on its robot type.
const std::set<std::string> kOwnTest = {"ROVAR_ROBOT_POINT_INFO_STRUCT"};

// Collects names instead of failing at once, so one run lists every record that does not come
// back.
struct RoundTrip {
    std::vector<std::string> failures;
    int records = 0;

    // Called by rovar_each_reader with a record's name and reader. It fills a record, writes it,
    // reads the text and compares field by field; the visitor takes two records, so one pair of
    // functors can serve both filling and comparing.
    template <class T>
    void run(const char *name, T (*reader)(std::string))
    {
        records++;
        // An all-zero record is how a reader refuses a text, so the empty text must give one, and
        // a new record must be all zero too. This part also runs for records with a test of their
        // own.
        if (!all_zero(*fresh<T>()) || !all_zero(reader(""))) failures.push_back(std::string(name) + " empty");
        if (kOwnTest.count(name)) return;
        auto in = fresh<T>();
        auto out = fresh<T>();
        Filler fill;
        // Filler writes through its first argument only, so the same record can stand in for both.
        rovar_visit(fill, *in, *in);
        *out = reader(ex_rovar_struct_to_string(*in));
        // Listed records must read as zero. If a writer and its reader come to agree on the count,
        // this check fails and the name has to leave the list.
        if (kReadsAsZero.count(name)) {
            if (!all_zero(*out)) failures.push_back(std::string(name) + " not zero");
            return;
        }
        Compare cmp;
        rovar_visit(cmp, *in, *out);
        if (cmp.differences != 0) failures.push_back(name);
    }
};

TEST(RecordTextForms, Table)
{
    // The member b is not set, and its 0.000 in the expected text shows that the writer leaves no
    // field out. The point form of the same position stops after six values.
    ROVAR_CART_POS_STRUCT cart{};
    cart.x = 1, cart.y = 2, cart.z = 3, cart.a = 0.5, cart.c = -90;
    matrix3 identity;
    memset(static_cast<void *>(&identity), 0, sizeof identity);
    identity.a11 = identity.a22 = identity.a33 = 1;
    matrix4 m4;
    memset(static_cast<void *>(&m4), 0, sizeof m4);
    m4.a11 = m4.a22 = m4.a33 = m4.a44 = 1;
    // The single value off the diagonal shows the order: it must come fourth in the first row,
    // which a transposed text would not give.
    m4.a14 = 2.5;
    const ROVAR_AXIS_POS_STRUCT axes = {1, 2, 3, 4, 5, 6, 7, 8, 9, -10};
    AXIS_PVAJ_STRUCT pvaj{};
    // Only the first value of a joint may reach the text. The other four are all 7, so taking the
    // wrong one would fill the line with 7.000.
    for (int k = 0; k < 10; k++) pvaj.Joint[k] = {k * 1.0, 7, 7, 7, 7};
    struct Case {
        std::string got;
        const char *want;
    } cases[] = {
        {str_cartpos_to_string(cart), "1.000,2.000,3.000,0.500,0.000,-90.000,0.000,0.000,0.000"},
        {matrix3_to_string(identity), "1.000,0.000,0.000\n0.000,1.000,0.000\n0.000,0.000,1.000"},
        {vector3_to_string(vector3(1, -2.25, 0.0004)), "1.000,-2.250,0.000"},
        {vector4_to_string(vector4(1, 2, 3, -4)), "1.000,2.000,3.000,-4.000"},
        {vector6_to_string(vector6(1, 2, 3, 4, 5, 6.5)), "1.000,2.000,3.000,4.000,5.000,6.500"},
        {matrix4_to_string(m4),
         "1.000,0.000,0.000,2.500\n0.000,1.000,0.000,0.000\n0.000,0.000,1.000,0.000\n0.000,0.000,0.000,1.000"},
        {str_axis_to_string(axes), "1.000,2.000,3.000,4.000,5.000,6.000,7.000,8.000,9.000,-10.000"},
        {str_axis_pvaj_to_string(pvaj), "0.000,1.000,2.000,3.000,4.000,5.000,6.000,7.000,8.000,9.000"},
        {str_point_info_to_string(cart_to_point_info(cart)), "1.000,2.000,3.000,0.500,0.000,-90.000"},
        {gen_sum_check_code_str("abc"), ",38"},
        {gen_sum_check_code_str(""), ",0"},
        {gen_sum_check_code_str_1("abc"), "38"},
        {str_delete_check_code("1,2,38"), "1,2"},
        {extra_check_code_str("1,2,38"), "38"},
        {str_delete_check_code("abc"), "abc"},
        {extra_check_code_str("abc"), "abc"},
    };
    // The suffix functions split at the last comma, and a text without a comma is returned whole
    // by both of them.
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
    // The codes add up to 97 + 98 + 99 = 294, and keeping the low byte leaves 294 - 256 = 38.
    EXPECT_EQ(gen_sum_check_code("abc"), 38);
    EXPECT_EQ(gen_sum_check_code("\xff\xff"), 254);  // bytes count unsigned
    // Extraction does not compare the code with the text before it: the bytes of "1,2" add up to
    // 143, yet 38 is returned.
    EXPECT_EQ(extra_check_code("1,2,38"), 38);
    // The whole text is taken as the last piece, and as it does not start with a digit it converts
    // to 0.
    EXPECT_EQ(extra_check_code("abc"), 0);

    struct Split {
        const char *text;
        std::vector<std::string> pieces;
    } splits[] = {
        {"a,b,,c", {"a", "b", "", "c"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}},
        {"", {}},                        {"abc", {"abc"}},
    };
    for (const Split &s : splits) EXPECT_EQ(split(s.text), s.pieces) << s.text;
    std::vector<std::string> kept = {"x"};
    strint_split("y", kept, ",");
    EXPECT_EQ(kept.size(), 2u);  // appended to, not cleared

    const ROVAR_ROBOT_POINT_INFO_STRUCT info = cart_to_point_info(cart);
    ROVAR_ROBOT_POINT_INFO_STRUCT want{};
    want.pos.x = 1, want.pos.y = 2, want.pos.z = 3, want.pos.a = 0.5, want.pos.c = -90;
    // The byte comparison also proves that the conversion leaves orientation, flags and frame
    // numbers at zero.
    EXPECT_EQ(memcmp(&info, &want, sizeof info), 0);
}

TEST(RovarRecords, EveryRecordWithAReaderComesBack)
{
    RoundTrip trip;
    // Calls trip.run once for each record that has a reader.
    rovar_each_reader(trip);
    // Guards against an empty or shortened record list, with which the failure check below would
    // pass without testing much.
    EXPECT_GT(trip.records, 80);
    EXPECT_TRUE(trip.failures.empty()) << ::testing::PrintToString(trip.failures);
}

TEST(RovarRecords, GoldenTexts)
{
    ROVAR_SYS_STATE_STRUCT state = {ROVAR_SYSTEM_STATE_NORMAL, ROVAR_OPERATION_MODE_PLAY,
                                    ROVAR_CTRLMODE_POS_FOLLOW, ROVAR_MOTION_STATE_MOVING};
    ROVAR_SINGLE_JOINT_DATA_STRUCT joint = {1.5, 0, -2.25, 10};
    ROVAR_SINGLE_AXIS_PULSE_STRUCT pulse = {120, -5, 0, 7};
    ROVAR_DYNAMIC_MOTION_STRUCT line{}, ptp{}, bspline{};
    line.type = ROVAR_LINE;
    line.u.cp = {100, 200, 200, 900, 30, 60, 60, 300};
    ptp.type = ROVAR_PTP;
    ptp.u.ptp = {50, 80, 80, 100};
    // This type has no member in the writer's choice, so the whole text is empty, without even the
    // type.
    bspline.type = ROVAR_MOTION_BSPLINE;
    // The last two have types outside the three written forms, 0 and ROVAR_OVERLAP_MAX, and must
    // give the empty text.
    ROVAR_OVERLAP_PARAM_STRUCT rel{}, abs{}, none{}, zero{}, four{};
    rel.overlap_type = ROVAR_OVERLAP_REL;
    rel.u.overlap_rel = 50;
    abs.overlap_type = ROVAR_OVERLAP_ABS;
    abs.u.overlap_abs = {1.5, 2, 0, 0, 1, 0};
    none.overlap_type = ROVAR_OVERLAP_NO;
    four.overlap_type = ROVAR_OVERLAP_MAX;
    ROVAR_ROBOT_INNER_ORI_STRUCT ori{};
    ori.robot_type = ROVAR_ARTICULATED_ARM;
    // The writer puts semicolons around the middle values, "0;0;1", so a split at commas sees six
    // pieces instead of eight.
    ori.u.artarm_inner_ori = {ROVAR_ARTARM_SHOULDER_FRONT, ROVAR_ARTARM_ELBOW_RIGHT, ROVAR_ARTARM_WRIST_DOWN, 0};
    ROVAR_ARTARM_INNER_ORI_STRUCT arm = {ROVAR_ARTARM_SHOULDER_FRONT, ROVAR_ARTARM_ELBOW_RIGHT,
                                         ROVAR_ARTARM_WRIST_DOWN, 7};
    ROVAR_MOTION_TRIGGER_STRUCT trigger = {ROVAR_TRIGGER_ABSOLUTE, 5, 1, 100, 0, 0, 250.5};
    ROVAR_FORCE_TRIGGER_PARAM_STRUCT force{};
    force.force_trig_index = 2;
    force.trigger_type = ROVAR_FORCE_TRIGGER_MULTI_F;
    // The eight flags follow index and type, so X and Z show up as 1,0,1,0,0,0,0,0.
    force.trigger_flag.X = force.trigger_flag.Z = 1;
    force.force_trigger_relation = ROVAR_FORCE_TRIG_RELATION_OR;
    force.force_trig_value = {5, 5, 5, 5, 5, 5, 5, 5};
    force.response_type = ROVAR_FORCE_TRIGGER_RESPONSE_STOP;
    ROVAR_FORCE_3DOF_STRUCT f3 = {1.5, -2, 0.25};
    ROVAR_STANDARD_TIME_STRUCT day = {2024, 5, 17, 9};
    ROVAR_ALARM_STRUCT alarm = {0.5, 1, 2, 1, 0, 1, 0};
    // Unsigned times are written as signed 32-bit numbers: 4294967295 becomes -1 and 2147483648
    // becomes -2147483648. Reading wraps them back, which is checked further down.
    ROVAR_ROBOT_TIME_STRUCT times = {4294967295u, 2147483648u, 1, 0};
    // With method 0 only the two leading values are written, each with its comma, so the text ends
    // in one.
    ROVAR_CSYS_TCS_INPUT_STRUCT nothing{};
    ROVAR_TIME_DATA_STRUCT table{};

    struct Case {
        std::string got;
        const char *want;
    } cases[] = {
        {ex_rovar_struct_to_string(state), "3,2,1,4"},
        {ex_rovar_struct_to_string(joint), "1.500,0.000,-2.250,10.000"},
        {ex_rovar_struct_to_string(pulse), "120.000,-5.000,0.000,7.000"},
        {ex_rovar_struct_to_string(line), "4,0,100.000,200.000,200.000,900.000,30.000,60.000,60.000,300.000"},
        {ex_rovar_struct_to_string(ptp), "2,0,50.000,80.000,80.000,100.000"},
        {ex_rovar_struct_to_string(bspline), ""},
        {ex_rovar_struct_to_string(rel), "2,0,50"},
        {ex_rovar_struct_to_string(abs), "3,0,1.500,2.000,0.000,0.000,1,0"},
        {ex_rovar_struct_to_string(none), "1,0"},
        {ex_rovar_struct_to_string(zero), ""},
        {ex_rovar_struct_to_string(four), ""},
        {ex_rovar_struct_to_string(ori), "3,0,0;0;1,2,1,0"},
        {ex_rovar_struct_to_string(arm), "1,2,1,7"},
        {ex_rovar_struct_to_string(trigger), "3,5,1,100,0,0,250.500"},
        {ex_rovar_struct_to_string(force),
         "2,2,1,0,1,0,0,0,0,0,2,0,5.000,5.000,5.000,5.000,5.000,5.000,5.000,5.000,1"},
        {ex_rovar_struct_to_string(f3), "1.500,-2.000,0.250"},
        {ex_rovar_struct_to_string(day), "2024,5,17,9"},
        {ex_rovar_struct_to_string(alarm), "0.500,1.000,2.000,1,0,1,0"},
        {ex_rovar_struct_to_string(times), "-1,-2147483648,1,0"},
        {ex_rovar_struct_to_string(nothing), "0,0,"},
        {ex_rovar_struct_to_string(table), ""},
    };
    // The checks below pick their texts by position, such as cases[3] for the line and cases[18]
    // for the times, so new cases belong at the end of the table.
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want);

    // The selector records, the pulses and the unsigned times read back.
    const ROVAR_DYNAMIC_MOTION_STRUCT line_back = ex_str_to_dynamic_motion(cases[3].got);
    // Only the member chosen by the type is compared.
    EXPECT_EQ(memcmp(&line_back.u.cp, &line.u.cp, sizeof line.u.cp), 0);
    const ROVAR_DYNAMIC_MOTION_STRUCT ptp_back = ex_str_to_dynamic_motion(cases[4].got);
    EXPECT_EQ(ptp_back.type, ROVAR_PTP);
    EXPECT_EQ(memcmp(&ptp_back.u.ptp, &ptp.u.ptp, sizeof ptp.u.ptp), 0);
    EXPECT_EQ(ex_str_to_overlap_param(cases[6].got).u.overlap_rel, 50);
    const ROVAR_OVERLAP_PARAM_STRUCT abs_back = ex_str_to_overlap_param(cases[7].got);
    EXPECT_EQ(abs_back.overlap_type, ROVAR_OVERLAP_ABS);
    EXPECT_EQ(memcmp(&abs_back.u.overlap_abs, &abs.u.overlap_abs, sizeof abs.u.overlap_abs), 0);
    EXPECT_EQ(ex_str_to_overlap_param(cases[8].got).overlap_type, ROVAR_OVERLAP_NO);
    const ROVAR_SINGLE_AXIS_PULSE_STRUCT pulse_back = ex_str_to_single_axis_pulse(cases[2].got);
    // Pulses are written with three decimals but are integers; "120.000" converts to 120 because
    // the conversion stops at the point.
    EXPECT_EQ(memcmp(&pulse_back, &pulse, sizeof pulse), 0);
    EXPECT_EQ(ex_str_to_robot_time(cases[18].got).sys_time, 4294967295u);
    EXPECT_EQ(ex_str_to_robot_time(cases[18].got).battery_time, 2147483648u);
    EXPECT_TRUE(all_zero(ex_str_to_csys_tcs_input(cases[19].got)));
    EXPECT_EQ(value_count(cases[14].got), 21u);

    // No range test: values outside the members are kept.
    EXPECT_EQ(ex_str_to_sys_state("9,2,1,4").state, 9);
    // The texts from numbers hold their own positions, so shape 3 means that the third piece fills
    // it.
    EXPECT_EQ(ex_str_to_area_monitioring(numbers(15)).shape, 3);
    ROVAR_AREA_MONITORING_STRUCT area{};
    area.shape = static_cast<ROVAR_AREA_SHAPE_ENUM>(7);
    EXPECT_EQ(ex_str_to_area_monitioring(ex_rovar_struct_to_string(area)).shape, 7);
    ROVAR_REF_HOMEPOS_SINGLE_TRIGGER_STRUCT home{};
    home.io_value = -1;
    EXPECT_EQ(ex_str_to_ref_homepos_single_trigger(ex_rovar_struct_to_string(home)).io_value, -1);
    EXPECT_EQ(ex_str_to_force_limit_value(numbers(12)).Fx_max, 1.0);
}

TEST(RovarRecords, ReaderCounts)
{
    // The exact-count rule on one reader: more, fewer, separators and blanks.
    const ROVAR_SYS_STATE_STRUCT want = {ROVAR_SYSTEM_STATE_NORMAL, ROVAR_OPERATION_MODE_PLAY,
                                         ROVAR_CTRLMODE_POS_FOLLOW, ROVAR_MOTION_STATE_MOVING};
    struct Case {
        const char *text;
        bool reads;
    } cases[] = {
        {"3,2,1,4", true},  {"3,2,1,4,5", false}, {"3,2,1", false}, {"3,2,1,4,", true},
        {"3, 2, 1, 4", true}, {"", false},        {"3,2,1,4,,", false},
    };
    // Pieces are counted after splitting: "3,2,1,4," still has four, while "3,2,1,4,," gains an
    // empty fifth and is refused. Blanks before a number are skipped.
    for (const Case &c : cases) {
        const ROVAR_SYS_STATE_STRUCT got = ex_str_to_sys_state(c.text);
        if (c.reads)
            EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << c.text;
        else
            EXPECT_TRUE(all_zero(got)) << c.text;
    }
    // An empty first piece keeps its place and converts to 0, so the values after it do not move
    // up.
    const ROVAR_SYS_STATE_STRUCT lead = ex_str_to_sys_state(",2,1,4");  // empty first piece
    EXPECT_EQ(lead.state, 0);
    EXPECT_EQ(lead.motion_state, 4);
    // Conversion stops at the first character that does not fit, so "12abc" gives 12 and, for an
    // integer field, "7.900" gives 7.
    EXPECT_EQ(ex_str_to_single_joint_data("12abc,7.9,-5,3").pos, 12.0);
    EXPECT_EQ(ex_str_to_single_axis_pulse("7.900,-5.000,0,3").pos, 7);

    // Selector records.
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_motion("4,0,1,2,3,4")));
    // A point-to-point motion needs four values but also takes a text of ten pieces, using 1 to 4
    // and ignoring 5 to 8. With only three values it is refused, as checked below.
    const ROVAR_DYNAMIC_MOTION_STRUCT joint = ex_str_to_dynamic_motion("2,0,1,2,3,4,5,6,7,8");
    EXPECT_EQ(joint.type, ROVAR_PTP);
    EXPECT_EQ(joint.u.ptp.axis_vel, 1);
    EXPECT_EQ(joint.u.ptp.axis_jerk, 4);
    EXPECT_EQ(ex_str_to_dynamic_motion("11,3,1,2,3,4").filler, 3);  // no member, type kept
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_motion("2,0,1,2,3")));
    EXPECT_TRUE(all_zero(ex_str_to_overlap_param("3,0,5")));
    EXPECT_TRUE(all_zero(ex_str_to_overlap_param("2,0")));
    // The relative form wants exactly three pieces, so both two and four are refused.
    EXPECT_TRUE(all_zero(ex_str_to_overlap_param("2,0,1,2")));

    // Points: 30 pieces without orientation, 31 for SCARA, 34 for the arms.
    EXPECT_TRUE(all_zero(ex_str_to_robot_point_info("1,2,3,4,5,6,7,8,9,3," + numbers(20, 11))));
    const ROVAR_ROBOT_POINT_INFO_STRUCT scara =
        ex_str_to_robot_point_info("1,2,3,4,5,6,7,8,9,2,0,1," + numbers(19, 13));
    // After type 2 come the filler 0 and the hand 1. The remaining 19 pieces start at 13: four
    // flags take 13 to 16, ten axes 17 to 26, and five frame numbers 27 to 31.
    EXPECT_EQ(scara.ori.u.scara_inner_ori, ROVAR_SCARA_LEFT_HAND);
    EXPECT_EQ(scara.joint_flag.j1_flag, 13);
    EXPECT_EQ(scara.joint_flag.j6_flag, 16);
    EXPECT_EQ(scara.epcs, 31);
    const ROVAR_ROBOT_POINT_INFO_STRUCT plain = ex_str_to_robot_point_info("1,2,3,4,5,6,7,8,9,1," + numbers(20, 11));
    // Without an orientation the flags move up by one piece: filler 11, flags 12 to 15, axes 16 to
    // 25, frame numbers 26 to 30.
    EXPECT_EQ(plain.ori.filler, 11);
    EXPECT_EQ(plain.joint_flag.j1_flag, 12);
    EXPECT_EQ(plain.pos_j.aux3, 25);
    EXPECT_EQ(plain.epcs, 30);

    EXPECT_TRUE(all_zero(*std::make_unique<ROVAR_MULTI_SPACE_MONITOR_STATE_STRUCT>(
        ex_str_to_multi_space_monitor_state(numbers(209)))));
    // Five states of 42 values make 210, so the last piece of this text is left over, and the
    // reader accepts it. The reader of a single state is stricter and refuses 41 as well as 43.
    const ROVAR_MULTI_SPACE_MONITOR_STATE_STRUCT multi = ex_str_to_multi_space_monitor_state(numbers(211));
    EXPECT_EQ(multi.stMonitorState[0].single_state[0].space_active, 1);
    EXPECT_EQ(multi.stMonitorState[4].group_state.blockspace_group_state, 210);
    EXPECT_TRUE(all_zero(ex_str_to_space_monitor_state(numbers(41))));
    EXPECT_TRUE(all_zero(ex_str_to_space_monitor_state(numbers(43))));

    EXPECT_TRUE(all_zero(ex_str_to_diag_data(numbers(103))));
    // A sample has 104 values: set and actual data for ten joints with four values each end at 80,
    // and the cartesian part ends at 104. One extra piece is accepted here, one too few is not.
    const ROVAR_DIAG_DATA_STRUCT sample = ex_str_to_diag_data(numbers(105));
    EXPECT_EQ(sample.joint_diag.setj.joint_data[0].pos, 1.0);
    EXPECT_EQ(sample.joint_diag.actj.joint_data[9].torque, 80.0);
    EXPECT_EQ(sample.cart_diag.actc.act_pos_xyz.acc, 104.0);
    EXPECT_TRUE(all_zero(ex_str_to_diag_joint_data(numbers(104))));

    EXPECT_TRUE(all_zero(ex_str_to_ccd2robot_cal_input(numbers(163))));
    EXPECT_TRUE(all_zero(ex_str_to_ccd2robot_cal_input(numbers(165))));
    // The count is 2 leading values plus two sets of nine positions with nine values each, 2 + 81
    // + 81 = 164. So the first set ends at 83 and the second starts at 84.
    const ROVAR_CCD2ROBOT_CAL_INPUT_STRUCT cal = ex_str_to_ccd2robot_cal_input(numbers(164));
    EXPECT_EQ(cal.ccd_pos[8].w, 83.0);
    EXPECT_EQ(cal.robot_pos[0].x, 84.0);
    EXPECT_TRUE(all_zero(ex_str_to_ccd2robot_cal_error(numbers(18))));
    EXPECT_TRUE(all_zero(ex_str_to_force_6dof(numbers(7))));
    EXPECT_TRUE(all_zero(ex_str_to_multi_foce_trig_relation("1,2,3,4,5")));
    EXPECT_TRUE(all_zero(ex_str_to_force_trigger_output(numbers(27))));

    // The reader takes six values although the writer produces nine; the last three fields stay
    // zero.
    const ROVAR_CART_POS_STRUCT six = ex_str_to_cart_pos("1,2,3,4,5,6");
    EXPECT_EQ(six.c, 6.0);
    EXPECT_EQ(six.u, 0.0);
    const ROVAR_ROBOT_VEL_STRUCT vel = ex_str_to_robot_vel(numbers(18));
    EXPECT_EQ(vel.joint_vel.axis6, 6.0);
    // The 18-value form has no place for axis7, so it stays zero and the seventh piece goes to
    // aux1.
    EXPECT_EQ(vel.joint_vel.axis7, 0.0);
    EXPECT_EQ(vel.joint_vel.aux1, 7.0);
    EXPECT_EQ(vel.tcp_vel.w, 18.0);
    // Twenty values come before wcs_pos, which takes 21 to 26; pcs_pos takes 27 to 32. The writer
    // puts nine values per position instead of six, which makes its text 38 pieces long.
    const ROVAR_CURRENT_POSITION_STRUCT cur = ex_str_to_current_position(numbers(32));
    EXPECT_EQ(cur.wcs_pos.x, 21.0);
    EXPECT_EQ(cur.pcs_pos.c, 32.0);
    EXPECT_EQ(cur.pcs_pos.u, 0.0);
    const ROVAR_TRACKING_OBJECT_DATA_STRUCT obj = ex_str_to_tracking_object_data("1,2,3,4,10,20,30,40,50,60");
    EXPECT_EQ(obj.dpcs_no, 4);
    EXPECT_EQ(obj.wcs_pos.c, 60.0);
    EXPECT_EQ(obj.wcs_pos.w, 0.0);
    // The installation times fill pieces 81 to 240: ten entries with four times each, and a time
    // has four values, so 10 * 16 = 160.
    const ROVAR_TIME_DATA_STRUCT times = ex_str_to_time_data(numbers(240));
    EXPECT_EQ(times.install_time[0].sys_time.year, 81);
    EXPECT_EQ(times.install_time[9].filler.hour, 240);
    EXPECT_TRUE(all_zero(ex_str_to_time_data(numbers(239))));
}

TEST(RovarRecords, PointAndCalibrationForms)
{
    // An arm's point text reads back but for the shoulder, which comes from
    // the SCARA value sharing its piece.
    ROVAR_ROBOT_POINT_INFO_STRUCT in{};
    in.pos = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    in.ori.robot_type = ROVAR_ARTICULATED_ARM;
    in.ori.filler = 4;
    in.ori.u.scara_inner_ori = ROVAR_SCARA_RIGHT_HAND;
    in.ori.u.filler = 6;
    // The members of ori.u have storage of their own, so setting the arm's values here does not
    // overwrite the hand or the filler set before.
    in.ori.u.artarm_inner_ori = {ROVAR_ARTARM_SHOULDER_FRONT, ROVAR_ARTARM_ELBOW_LEFT, ROVAR_ARTARM_WRIST_UP, 9};
    in.joint_flag = {1, -1, 1, -1};
    in.pos_j = {10.5, 20.25, 30.125, 40, 50, 60, 70, 80, 90, 100};
    in.tool = 1, in.pcs = 2, in.wcs = 3, in.rcs = 4, in.epcs = -5;
    const std::string text = ex_rovar_struct_to_string(in);
    EXPECT_EQ(value_count(text), 34u);
    ROVAR_ROBOT_POINT_INFO_STRUCT want = in;
    // Hand, filler and shoulder are written as the one piece "2;6;1". Conversion stops at the
    // semicolon, so the shoulder comes back as 2, the value of the right hand, and not as 1.
    want.ori.u.artarm_inner_ori.shoulder_ori = static_cast<ROVAR_ARTARM_INNER_SHOULDER_ORI_ENUM>(2);
    // The hand and the inner filler are not filled from an arm's text, so they are expected at
    // their starting value.
    want.ori.u.scara_inner_ori = ROVAR_SCARA_ORI_MIN;
    want.ori.u.filler = 0;
    const ROVAR_ROBOT_POINT_INFO_STRUCT back = ex_str_to_robot_point_info(text);
    EXPECT_EQ(memcmp(&back, &want, sizeof back), 0) << text;

    // Calibration inputs by method; the six-point text has 40 pieces.
    ROVAR_CSYS_TCS_INPUT_STRUCT cal{};
    ROVAR_ROB_CART_POS_STRUCT *points[] = {&cal.u.param6.p1, &cal.u.param6.p2, &cal.u.param6.p3,
                                           &cal.u.param6.p4, &cal.u.param6.p5, &cal.u.param6.p6};
    // The coordinates differ from point to point, so a swap would show. They need at most three
    // decimals, which lets the byte comparisons below succeed.
    for (int i = 0; i < 6; i++) *points[i] = {i * 9.5 - 7, 1.25, -i * 0.5, 4, i * 3.0, -6};
    // Method 4, the six-point form, is left out because its own text does not read back; it is
    // tested on its own below.
    for (KELM_INT32 method : {1, 2, 3, 5}) {
        ROVAR_CSYS_TCS_INPUT_STRUCT c{};
        c.method = static_cast<ROVAR_TCS_CALIBRATE_TYPE_ENUM>(method);
        c.filler = -3;
        if (method == 2) {
            c.u.param3.teach_plane = ROVAR_PLANE_ZX;
            c.u.param3.filler = 8;
            c.u.param3.p1 = {1, 2, 3, 4, 5, 6};
            c.u.param3.p3 = {-1, -2, -3, -4, -5, -6.5};
        } else {
            // Copies no more than the block this method writes. Anything beyond it would be
            // missing from the text and would break the byte comparison.
            memcpy(&c.u, &cal.u, method == 3 ? sizeof c.u.param4 : sizeof c.u.param2);
        }
        const std::string t = ex_rovar_struct_to_string(c);
        // Indexed by method, with slots 0 and 4 unused. Two leading values plus three points of
        // six give 20, the plane and its filler add two for method 2, and four points give 2 + 24
        // = 26.
        const size_t pieces[] = {0, 20, 22, 26, 0, 20};
        EXPECT_EQ(value_count(t), pieces[method]) << t;
        const ROVAR_CSYS_TCS_INPUT_STRUCT r = ex_str_to_csys_tcs_input(t);
        EXPECT_EQ(memcmp(&r, &c, sizeof r), 0) << t;
    }
    ROVAR_CSYS_TCS_4POINTS_STRUCT four = cal.u.param4;
    const std::string four_text = ex_rovar_struct_to_string(four);
    // The text ends in a comma, which the splitter does not count as a further piece, so the
    // reader still finds the exact number.
    EXPECT_EQ(four_text.back(), ',');
    const ROVAR_CSYS_TCS_4POINTS_STRUCT four_back = ex_str_to_csys_tcs_4points(four_text);
    EXPECT_EQ(memcmp(&four_back, &four, sizeof four), 0);

    ROVAR_CSYS_TCS_INPUT_STRUCT six{};
    six.method = ROVAR_TCS_SIX_POINT;
    six.u.param6.teach_plane = ROVAR_PLANE_XY;
    // The writer adds plane and filler: 2 + 2 + 36 = 40 pieces. The reader expects 38, so this
    // text comes back as the zero record.
    EXPECT_EQ(value_count(ex_rovar_struct_to_string(six)), 40u);
    EXPECT_TRUE(all_zero(ex_str_to_csys_tcs_input(ex_rovar_struct_to_string(six))));
    // This is the form the reader takes: method, filler and six points of six values. The plane
    // has no piece in it and stays 0.
    const ROVAR_CSYS_TCS_INPUT_STRUCT six_back = ex_str_to_csys_tcs_input("4,0," + numbers(36));
    EXPECT_EQ(six_back.u.param6.teach_plane, 0);
    EXPECT_EQ(six_back.u.param6.p1.x, 1.0);
    EXPECT_EQ(six_back.u.param6.p6.c, 36.0);

    // Read by commas the writer's text has six pieces and is refused; with commas in place of the
    // semicolons there are eight and it is read.
    EXPECT_TRUE(all_zero(ex_str_to_robot_inner_ori("3,0,0;0;1,2,1,0")));
    const ROVAR_ROBOT_INNER_ORI_STRUCT ori = ex_str_to_robot_inner_ori("3,0,0,0,1,2,1,0");
    EXPECT_EQ(ori.robot_type, ROVAR_ARTICULATED_ARM);
    EXPECT_EQ(ori.u.artarm_inner_ori.elbow_ori, ROVAR_ARTARM_ELBOW_RIGHT);
}

TEST(RovarRecords, ConveyorTexts)
{
    ROVAR_TRACKING_PARAM_CONFIG_STRUCT config{};
    config.work_mode = ROVAR_TRACKING_WORK_MODE_TRACKING;
    config.conveyor_param.conveyor_resolution = 0.125;
    config.conveyor_param.direction = ROVAR_ROBOT_CONVEYOR_YPLUS_XPLUS;
    config.conveyor_param.conveyor_workArea = {-100, 100, 50.5, -50.5};
    config.compensate_b = 3.5;
    const std::string text = ex_rovar_struct_to_string(config);
    const std::vector<std::string> pieces = split(text);
    // Stops the test here on a wrong count, because the iterators below reach up to piece 19.
    ASSERT_EQ(pieces.size(), 53u);
    const std::vector<std::string> conveyor = split(ex_rovar_struct_to_string(config.conveyor_param));
    // The nested conveyor record must appear inside the larger text exactly as it is written
    // alone, in the 16 pieces from index 3 to 18.
    EXPECT_EQ(std::vector<std::string>(pieces.begin() + 3, pieces.begin() + 19), conveyor);
    const ROVAR_CONVEYOR_PARAM_STRUCT param = ex_str_to_conveyor_param(ex_rovar_struct_to_string(config.conveyor_param));
    EXPECT_EQ(memcmp(&param, &config.conveyor_param, sizeof param), 0);

    ROVAR_VISION_ONE_PICTURE_DATA_STRUCT picture{};
    picture.object_no = 3;
    // The record says 3 objects, yet the tenth is written and read as well: the text has the same
    // length whatever object_no holds.
    picture.object[9].xya_pos.a = 1.25;
    EXPECT_EQ(value_count(ex_rovar_struct_to_string(picture)), 52u);
    EXPECT_EQ(ex_str_to_vision_one_picture_data(ex_rovar_struct_to_string(picture)).object[9].xya_pos.a, 1.25);
}

TEST(RovarRecords, RecordingAndTextlessRecords)
{
    auto rec = fresh<ROVAR_DIAGNOSE_DATA_STRUCT>();
    // One above the largest signed 32-bit value. The index is written through 32 bits, so it
    // appears as -2147483648.
    rec->start_index = 2147483648LL;
    rec->valid_number = 1;
    rec->diag[499].cart_diag.actc.act_pos_xyz.acc = -1.5;
    std::string text = ex_rovar_struct_to_string(*rec);
    EXPECT_EQ(text.compare(0, 16, "-2147483648,1,0,"), 0);
    // Three leading values and 500 samples of 104 values: 3 + 52000.
    EXPECT_EQ(value_count(text), 52003u);
    EXPECT_EQ(text.substr(text.size() - 7), ",-1.500");
    // The reader answers a complete recording with a zero record. The result is placed on the heap
    // because of its size.
    EXPECT_TRUE(all_zero(*std::make_unique<ROVAR_DIAGNOSE_DATA_STRUCT>(ex_str_to_diagnose_data(text))));
    // The bits above the lower 32 are lost in the text, which leaves 5.
    rec->start_index = (1LL << 32) + 5;
    text = ex_rovar_struct_to_string(*rec);
    EXPECT_EQ(text.compare(0, 2, "5,"), 0);

    // One sample's text through the sample reader.
    ROVAR_DIAG_DATA_STRUCT sample{};
    sample.joint_diag.actj.joint_data[3].vel = 0.125;
    sample.cart_diag.setc.set_pos_y.pos = -7.75;
    const ROVAR_DIAG_DATA_STRUCT back = ex_str_to_diag_data(ex_rovar_struct_to_string(sample));
    EXPECT_EQ(memcmp(&back, &sample, sizeof back), 0);

    // The error and dynamics records have no text form.
    auto report = fresh<ROVAR_REPORT_ERROR_INFO_STRUCT>();
    // Something is set in each of these records, so the empty text comes from the record type and
    // not from empty content.
    report->error_code = 5;
    strcpy(report->error_time, "now");
    auto art = fresh<ROVAR_DYNAMIC_ART_STRUCT>();
    art->gx = 9.81;
    ROVAR_ERROR_INFO_STRUCT info{};
    info.line = 3;
    ROVAR_ERROR_VALUE_INFO_STRUCT value{};
    value.error_type = ROVAR_VALUE_TYPE_INT;
    ROVAR_DYNAMIC_SINGLE_LINK_STRUCT link{};
    link.m = 1;
    EXPECT_EQ(ex_rovar_struct_to_string(*report), "");
    EXPECT_EQ(ex_rovar_struct_to_string(*art), "");
    EXPECT_EQ(ex_rovar_struct_to_string(info), "");
    EXPECT_EQ(ex_rovar_struct_to_string(value), "");
    EXPECT_EQ(ex_rovar_struct_to_string(link), "");
    // The readers of these records return zero even for texts that carry values.
    EXPECT_TRUE(all_zero(ex_str_to_error_info("file,3,5,text")));
    EXPECT_TRUE(all_zero(ex_str_to_error_value_info("2,0,5")));
    EXPECT_TRUE(all_zero(ex_str_to_report_error_info(numbers(10))));
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_single_link(numbers(52))));
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_scara(numbers(263))));
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_art(numbers(367))));
    EXPECT_TRUE(all_zero(ex_str_to_dynamic_art2(numbers(367))));
    EXPECT_TRUE(all_zero(ex_str_to_robot_dynamic_param(numbers(368))));
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    // If the file cannot be opened nothing is copied, so the result is the empty string.
    s << in.rdbuf();
    return s.str();
}

TEST(RovarRecords, GeneratedFilesMatchTheTable)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/rovargen.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cmd = (std::string("python3 ") + SourcePath("/scripts/gen_rovar_records.py --out ")) + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
    const std::string fw = SourcePath("/plcsrv/framework/");
    // Pairs the name in the output folder with the committed file; the field visitor is the one
    // kept under tests.
    const std::pair<const char *, std::string> files[] = {
        {"rovar_tc.h", fw + "rovar_tc.h"},
        {"rovar_blocks.h", fw + "rovar_blocks.h"},
        {"rovar_convert.cpp", fw + "rovar_convert.cpp"},
        {"rovar_fields.h", fw + "tests/rovar_fields.h"},
    };
    for (const auto &f : files) {
        const std::string fresh_text = read_file(dir + "/" + f.first);
        // Removed as soon as it is read, even if the comparison then fails, because rmdir at the
        // end only takes an empty folder.
        unlink((dir + "/" + f.first).c_str());
        // Two unreadable files would both give empty text and compare equal, so emptiness is ruled
        // out first.
        EXPECT_FALSE(fresh_text.empty()) << f.first;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
        EXPECT_TRUE(fresh_text == read_file(f.second)) << "run scripts/gen_rovar_records.py and commit " << f.first;
    }
    rmdir(dir.c_str());
}

}  // namespace
