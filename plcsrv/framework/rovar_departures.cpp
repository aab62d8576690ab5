// The record converters that depart from the common text rule: the selector
// records, the readers that accept other counts than their writers write,
// the write-only recording and the converters without a text form.

#include <string.h>

#include <string>
#include <vector>

#include "plcsrv/framework/rovar_blocks.h"
#include "plcsrv/framework/rovar_tc.h"
#include "plcsrv/framework/rovar_text.h"

namespace {

// Clears the record byte by byte, unions and padding included, so T must be a plain record without
// members that own memory. The readers start from it, which is why a refused text gives a record
// of zeros.
template <class T>
T zero_record()
{
    T r;
    memset(static_cast<void *>(&r), 0, sizeof r);
    return r;
}

// The readers of the records without a text form still split their text.
template <class T>
T discard_text(const std::string &text)
{
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    return zero_record<T>();
}

// values only sizes the reservation: 10 values reserve 120 characters. A longer text still fits,
// at the cost of a reallocation.
template <class T>
std::string text_of(const T &r, size_t values)
{
    std::string s;
    s.reserve(values * ROVAR_VALUE_WIDTH);
    rovar_append(s, r);
    return s;
}

// True only for an exact match with one of the listed counts, so a text between two accepted
// lengths is refused.
bool in_set(size_t n, std::initializer_list<size_t> counts)
{
    for (size_t c : counts)
        if (n == c) return true;
    return false;
}

// Leaves no comma at the end, because a record may stop after these two values; a caller with more
// to write adds the comma itself.
void put_selector(std::string &s, KELM_INT32 selector, KELM_INT32 filler)
{
    rovar_put_int(s, selector);
    s += ',';
    rovar_put_int(s, filler);
}

// Takes the plain integer, so that a reader can test the number from the text before it stores it
// as an enum. The writer and the reader of the dynamic motion both choose the union member by this
// test.
bool cartesian_move(KELM_INT32 type)
{
    return type == ROVAR_LINE || type == ROVAR_ARC || type == ROVAR_LINE_TRACK ||
           type == ROVAR_SPLINE_C || type == ROVAR_MOTION_SINGLE_CYCLE_CART || type == ROVAR_VISLINE;
}

// The counterpart for u.ptp. A type accepted by neither function has no union part.
bool joint_move(KELM_INT32 type)
{
    return type == ROVAR_AXIS || type == ROVAR_PTP || type == ROVAR_JUMP || type == ROVAR_SPLINE_J ||
           type == ROVAR_MOTION_SINGLE_CYCLE_JOINT;
}

// x to c of a Cartesian position from six pieces.
void take_six(const std::vector<std::string> &p, size_t at, ROVAR_CART_POS_STRUCT &c)
{
    // Uses p[at] to p[at + 5] without a test, so the caller must have checked the count. Other
    // members of c keep their zeros.
    c.x = rovar_double(p[at]);
    c.y = rovar_double(p[at + 1]);
    c.z = rovar_double(p[at + 2]);
    c.a = rovar_double(p[at + 3]);
    c.b = rovar_double(p[at + 4]);
    c.c = rovar_double(p[at + 5]);
}

}  // namespace

// ---- positions read from fewer values than written ----------------------------

ROVAR_CART_POS_STRUCT ex_str_to_cart_pos(std::string text)
{
    ROVAR_CART_POS_STRUCT r = zero_record<ROVAR_CART_POS_STRUCT>();
    std::vector<std::string> p;
    // The count must be exactly 6: five or seven pieces give a record of zeros, not a partly
    // filled one.
    if (rovar_pieces(text, p, 6)) take_six(p, 0, r);
    return r;
}

ROVAR_ROBOT_VEL_STRUCT ex_str_to_robot_vel(std::string text)
{
    ROVAR_ROBOT_VEL_STRUCT r = zero_record<ROVAR_ROBOT_VEL_STRUCT>();
    std::vector<std::string> p;
    // 18 pieces: 0 to 5 for the axes, 6 to 8 for aux1 to aux3, and the nine from 9 on for tcp_vel.
    if (!rovar_pieces(text, p, 18)) return r;
    ROVAR_AXIS_POS_STRUCT &j = r.joint_vel;
    // The axes are separate members, so a table of their addresses lets one loop fill them in
    // piece order.
    double *six[] = {&j.axis1, &j.axis2, &j.axis3, &j.axis4, &j.axis5, &j.axis6};
    for (size_t i = 0; i < 6; i++) *six[i] = rovar_double(p[i]);
    j.aux1 = rovar_double(p[6]);
    j.aux2 = rovar_double(p[7]);
    j.aux3 = rovar_double(p[8]);
    rovar_take(p, 9, r.tcp_vel);
    return r;
}

ROVAR_CURRENT_POSITION_STRUCT ex_str_to_current_position(std::string text)
{
    ROVAR_CURRENT_POSITION_STRUCT r = zero_record<ROVAR_CURRENT_POSITION_STRUCT>();
    std::vector<std::string> p;
    // 32 = 10 + 10 + 6 + 6: the drive position starts at 0, the joint position at 10, and the two
    // Cartesian positions at 20 and 26.
    if (!rovar_pieces(text, p, 32)) return r;
    rovar_take(p, 0, r.drive_pos);
    rovar_take(p, 10, r.joint_pos);
    take_six(p, 20, r.wcs_pos);
    take_six(p, 26, r.pcs_pos);
    return r;
}

// ---- selector records ---------------------------------------------------------

void rovar_append(std::string &s, const ROVAR_DYNAMIC_MOTION_STRUCT &r)
{
    const bool cp = cartesian_move(r.type);
    // A type of neither kind appends nothing at all, not even the selector.
    if (!cp && !joint_move(r.type)) return;
    put_selector(s, r.type, r.filler);
    s += ',';
    if (cp)
        rovar_append(s, r.u.cp);
    else
        rovar_append(s, r.u.ptp);
}

std::string ex_rovar_struct_to_string(ROVAR_DYNAMIC_MOTION_STRUCT r) { return text_of(r, 10); }

ROVAR_DYNAMIC_MOTION_STRUCT ex_str_to_dynamic_motion(std::string text)
{
    ROVAR_DYNAMIC_MOTION_STRUCT r = zero_record<ROVAR_DYNAMIC_MOTION_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    // Two selector pieces and then either four or eight more.
    if (!in_set(p.size(), {6, 10})) return r;
    const KELM_INT32 type = rovar_int(p[0]);
    // The Cartesian part needs all ten pieces, so six are refused before anything is stored. A
    // joint type may come with ten; the text is then longer than needed but accepted.
    if (cartesian_move(type) && p.size() < 10) return r;
    // An unknown type is stored too, with its filler, while the union stays zero.
    r.type = (ROVAR_MOVE_TYPE_ENUM)type;
    r.filler = rovar_int(p[1]);
    if (cartesian_move(type))
        rovar_take(p, 2, r.u.cp);
    else if (joint_move(type))
        rovar_take(p, 2, r.u.ptp);
    return r;
}

void rovar_append(std::string &s, const ROVAR_OVERLAP_PARAM_STRUCT &r)
{
    // An unknown overlap type leaves the string as it was. The known ones write two values for NO,
    // three for REL and eight for ABS.
    if (r.overlap_type != ROVAR_OVERLAP_NO && r.overlap_type != ROVAR_OVERLAP_REL &&
        r.overlap_type != ROVAR_OVERLAP_ABS)
        return;
    put_selector(s, r.overlap_type, r.filler);
    if (r.overlap_type == ROVAR_OVERLAP_REL) {
        s += ',';
        rovar_put_int(s, r.u.overlap_rel);
    } else if (r.overlap_type == ROVAR_OVERLAP_ABS) {
        s += ',';
        rovar_append(s, r.u.overlap_abs);
    }
}

std::string ex_rovar_struct_to_string(ROVAR_OVERLAP_PARAM_STRUCT r) { return text_of(r, 8); }

ROVAR_OVERLAP_PARAM_STRUCT ex_str_to_overlap_param(std::string text)
{
    ROVAR_OVERLAP_PARAM_STRUCT r = zero_record<ROVAR_OVERLAP_PARAM_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    if (!in_set(p.size(), {2, 3, 8})) return r;
    const KELM_INT32 type = rovar_int(p[0]);
    // The count is a minimum for the type: REL with eight pieces is accepted and uses only piece
    // 2, while ABS with three is refused as a record of zeros.
    if ((type == ROVAR_OVERLAP_REL && p.size() < 3) || (type == ROVAR_OVERLAP_ABS && p.size() < 8))
        return r;
    r.overlap_type = (ROVAR_OVERLAP_ENUM)type;
    r.filler = rovar_int(p[1]);
    if (type == ROVAR_OVERLAP_REL)
        r.u.overlap_rel = rovar_int(p[2]);
    else if (type == ROVAR_OVERLAP_ABS)
        rovar_take(p, 2, r.u.overlap_abs);
    return r;
}

// ---- arm configuration, point and calibration ---------------------------------

// Every part whatever the robot type; the SCARA part, the filler of u and the
// arm part's first value share one comma piece, joined by ";".
void rovar_append(std::string &s, const ROVAR_ROBOT_INNER_ORI_STRUCT &r)
{
    put_selector(s, r.robot_type, r.filler);
    s += ',';
    rovar_put_int(s, r.u.scara_inner_ori);
    // rovar_pieces splits at "," only, so the three values count as one piece. In "1,0,2;0;3,4"
    // the third piece is "2;0;3", from which rovar_int reads 2.
    s += ';';
    rovar_put_int(s, r.u.filler);
    s += ';';
    rovar_append(s, r.u.artarm_inner_ori);
}

std::string ex_rovar_struct_to_string(ROVAR_ROBOT_INNER_ORI_STRUCT r) { return text_of(r, 8); }

ROVAR_ROBOT_POINT_INFO_STRUCT ex_str_to_robot_point_info(std::string text)
{
    ROVAR_ROBOT_POINT_INFO_STRUCT r = zero_record<ROVAR_ROBOT_POINT_INFO_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    // The counts are 11, 12 or 15 leading pieces plus the 19 that follow the orientation.
    if (!in_set(p.size(), {30, 31, 34})) return r;
    // The position takes pieces 0 to 8, so the robot type is piece 9 and its filler piece 10.
    const KELM_INT32 type = rovar_int(p[9]);
    // n is the index of the first piece after the orientation: 11 with no orientation values, 12
    // with the single SCARA value, 15 with the four arm values.
    size_t n = 11;
    if (type == ROVAR_SCARA)
        n = 12;
    else if (type == ROVAR_ARTICULATED_ARM || type == ROVAR_ARTICULATED_ARM2)
        n = 15;
    // The 19 are four joint flags, ten joint position pieces and five frame numbers. A SCARA text
    // of 30 pieces fails here, since 12 + 19 = 31.
    if (p.size() < n + 19) return r;
    rovar_take(p, 0, r.pos);
    r.ori.robot_type = (ROVAR_ROBOT_TYPE_ENUM)type;
    r.ori.filler = rovar_int(p[10]);
    if (n == 12) r.ori.u.scara_inner_ori = (ROVAR_SCARA_INNER_ORI_ENUM)rovar_int(p[11]);
    if (n == 15) rovar_take(p, 11, r.ori.u.artarm_inner_ori);
    // For an arm, n = 15: flags at 15 to 18, joint position at 19 to 28, frames at 29 to 33, which
    // ends a text of 34 pieces.
    rovar_take(p, n, r.joint_flag);
    rovar_take(p, n + 4, r.pos_j);
    KELM_INT32 *frames[] = {&r.tool, &r.pcs, &r.wcs, &r.rcs, &r.epcs};
    for (size_t i = 0; i < 5; i++) *frames[i] = rovar_int(p[n + 14 + i]);
    return r;
}

// Each point is followed by ",", the last one too.
void rovar_append(std::string &s, const ROVAR_CSYS_TCS_4POINTS_STRUCT &r)
{
    const ROVAR_ROB_CART_POS_STRUCT *points[] = {&r.p1, &r.p2, &r.p3, &r.p4};
    for (const ROVAR_ROB_CART_POS_STRUCT *point : points) {
        rovar_append(s, *point);
        s += ',';
    }
}

std::string ex_rovar_struct_to_string(ROVAR_CSYS_TCS_4POINTS_STRUCT r) { return text_of(r, 24); }

void rovar_append(std::string &s, const ROVAR_CSYS_TCS_INPUT_STRUCT &r)
{
    put_selector(s, r.method, r.filler);
    s += ',';
    // The method alone selects the member of u. An unknown method writes no member, and the text
    // then ends with the comma after the filler.
    switch (r.method) {
    case ROVAR_TCS_TWO_POINT: rovar_append(s, r.u.param2); break;
    case ROVAR_TCS_THREE_POINT: rovar_append(s, r.u.param3); break;
    case ROVAR_TCS_FOUR_POINT: rovar_append(s, r.u.param4); break;
    case ROVAR_TCS_SIX_POINT: rovar_append(s, r.u.param6); break;
    case ROVAR_TCS_THREE_POINT_SCARA: rovar_append(s, r.u.param3_scara); break;
    default: break;
    }
}

std::string ex_rovar_struct_to_string(ROVAR_CSYS_TCS_INPUT_STRUCT r) { return text_of(r, 40); }

ROVAR_CSYS_TCS_INPUT_STRUCT ex_str_to_csys_tcs_input(std::string text)
{
    ROVAR_CSYS_TCS_INPUT_STRUCT r = zero_record<ROVAR_CSYS_TCS_INPUT_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    // These are the lengths of the known methods, each with the two selector pieces included.
    if (!in_set(p.size(), {20, 22, 26, 38})) return r;
    const KELM_INT32 method = rovar_int(p[0]);
    // For an unknown method two pieces are enough: any of the listed counts passes, and only
    // method and filler are stored.
    size_t need = 2;
    switch (method) {
    case ROVAR_TCS_TWO_POINT:
    case ROVAR_TCS_THREE_POINT_SCARA: need = 20; break;
    case ROVAR_TCS_THREE_POINT: need = 22; break;
    case ROVAR_TCS_FOUR_POINT: need = 26; break;
    case ROVAR_TCS_SIX_POINT: need = 38; break;
    default: break;
    }
    // Tested before the first store, so a text too short for its method gives zeros throughout.
    if (p.size() < need) return r;
    r.method = (ROVAR_TCS_CALIBRATE_TYPE_ENUM)method;
    r.filler = rovar_int(p[1]);
    switch (method) {
    case ROVAR_TCS_TWO_POINT:
    case ROVAR_TCS_THREE_POINT_SCARA: rovar_take(p, 2, r.u.param2); break;
    case ROVAR_TCS_THREE_POINT: rovar_take(p, 2, r.u.param3); break;
    case ROVAR_TCS_FOUR_POINT: rovar_take(p, 2, r.u.param4); break;
    case ROVAR_TCS_SIX_POINT: {
        // The six points without the plane and its filler.
        ROVAR_ROB_CART_POS_STRUCT *points[] = {&r.u.param6.p1, &r.u.param6.p2, &r.u.param6.p3,
                                               &r.u.param6.p4, &r.u.param6.p5, &r.u.param6.p6};
        // Each point takes six pieces: the last one starts at 2 + 30 = 32 and ends at 37, the last
        // of the 38 pieces.
        for (size_t i = 0; i < 6; i++) rovar_take(p, 2 + 6 * i, *points[i]);
        break;
    }
    default: break;
    }
    return r;
}

// ---- monitoring, conveyor and diagnosis readers with their own counts ---------

ROVAR_MULTI_SPACE_MONITOR_STATE_STRUCT ex_str_to_multi_space_monitor_state(std::string text)
{
    ROVAR_MULTI_SPACE_MONITOR_STATE_STRUCT r = zero_record<ROVAR_MULTI_SPACE_MONITOR_STATE_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    // A minimum, not an exact count: pieces after the first 210 are ignored, and a shorter text
    // gives zeros.
    if (p.size() >= 210) rovar_take(p, 0, r);
    return r;
}

ROVAR_CONVEYOR_PARAM_STRUCT ex_str_to_conveyor_param(std::string text)
{
    ROVAR_CONVEYOR_PARAM_STRUCT r = zero_record<ROVAR_CONVEYOR_PARAM_STRUCT>();
    std::vector<std::string> p;
    // 16 = 6 single values, 6 for the home position and 4 for the work area.
    if (!rovar_pieces(text, p, 16)) return r;
    r.conveyor_resolution = rovar_double(p[0]);
    r.conveyor_disp_ratio = rovar_double(p[1]);
    r.conveyor_angle = rovar_double(p[2]);
    r.conveyor_vel = rovar_double(p[3]);
    r.direction = (ROVAR_ROBOT_CONVEYOR_INSTALLATION_ENUM)rovar_int(p[4]);
    r.conveyor_type = (ROVAR_CONVEYOR_TYPE_ENUM)rovar_int(p[5]);
    rovar_take(p, 6, r.conveyor_home);
    // The work area has a reader that takes text, so pieces 12 to 15 are joined again and handed
    // over as a text of their own.
    r.conveyor_workArea = ex_str_to_conveyor_workarea(rovar_join(p, 12, 4));
    return r;
}

ROVAR_TRACKING_OBJECT_DATA_STRUCT ex_str_to_tracking_object_data(std::string text)
{
    ROVAR_TRACKING_OBJECT_DATA_STRUCT r = zero_record<ROVAR_TRACKING_OBJECT_DATA_STRUCT>();
    std::vector<std::string> p;
    if (!rovar_pieces(text, p, 10)) return r;
    r.part_id = rovar_int(p[0]);
    r.attr = rovar_int(p[1]);
    r.enc_pos = rovar_int(p[2]);
    r.dpcs_no = rovar_int(p[3]);
    // Pieces 4 to 9 make a text of exactly six values, the count that ex_str_to_cart_pos insists
    // on.
    r.wcs_pos = ex_str_to_cart_pos(rovar_join(p, 4, 6));
    return r;
}

ROVAR_DIAG_DATA_STRUCT ex_str_to_diag_data(std::string text)
{
    ROVAR_DIAG_DATA_STRUCT r = zero_record<ROVAR_DIAG_DATA_STRUCT>();
    std::vector<std::string> p;
    rovar_pieces(text, p, 0);
    // As with the space monitor, longer texts are accepted and only their beginning is used.
    if (p.size() >= 104) rovar_take(p, 0, r);
    return r;
}

// ---- the write-only recording -------------------------------------------------

// start_index through its low 32 bits; all 500 samples whatever valid_number.
void rovar_append(std::string &s, const ROVAR_DIAGNOSE_DATA_STRUCT &r)
{
    // The upper half is lost and the rest is written as a signed number: 4294967295 appears as -1.
    rovar_put_int(s, (KELM_INT32)(uint32_t)r.start_index);
    s += ',';
    rovar_put_int(s, r.valid_number);
    s += ',';
    rovar_put_int(s, r.complete);
    // The comma goes before each sample, so the text does not end with one.
    for (const ROVAR_DIAG_DATA_STRUCT &sample : r.diag) {
        s += ',';
        rovar_append(s, sample);
    }
}

std::string ex_rovar_struct_to_string(const ROVAR_DIAGNOSE_DATA_STRUCT &r)
{
    // 3 + 500 * 104 = 52003 values, so 624036 characters are reserved at once. Without this the
    // string would be copied again and again while it grows.
    return text_of(r, 3 + 500 * 104);
}

ROVAR_DIAGNOSE_DATA_STRUCT ex_str_to_diagnose_data(std::string text)
{
    // The text written above cannot be read back: the result is zeros whatever the text holds.
    return discard_text<ROVAR_DIAGNOSE_DATA_STRUCT>(text);
}

// ---- records without a text form ----------------------------------------------

std::string ex_rovar_struct_to_string(ROVAR_ERROR_VALUE_INFO_STRUCT) { return std::string(); }
// The result is an empty string, not a row of empty values, so nothing of the record survives a
// trip through text.
std::string ex_rovar_struct_to_string(const ROVAR_REPORT_ERROR_INFO_STRUCT &) { return std::string(); }
std::string ex_rovar_struct_to_string(ROVAR_ERROR_INFO_STRUCT) { return std::string(); }
std::string ex_rovar_struct_to_string(const ROVAR_TIME_DATA_STRUCT &) { return std::string(); }
std::string ex_rovar_struct_to_string(ROVAR_DYNAMIC_SINGLE_LINK_STRUCT) { return std::string(); }
std::string ex_rovar_struct_to_string(const ROVAR_DYNAMIC_SCARA_STRUCT &) { return std::string(); }
std::string ex_rovar_struct_to_string(const ROVAR_DYNAMIC_ART_STRUCT &) { return std::string(); }
std::string ex_rovar_struct_to_string(const ROVAR_DYNAMIC_ART2_STRUCT &) { return std::string(); }
std::string ex_rovar_struct_to_string(const ROVAR_ROBOT_DYNAMIC_PARAM_STRUCT &) { return std::string(); }

ROVAR_ERROR_VALUE_INFO_STRUCT ex_str_to_error_value_info(std::string text)
{
    // The record type must be given explicitly, because discard_text has it only in its return
    // type.
    return discard_text<ROVAR_ERROR_VALUE_INFO_STRUCT>(text);
}

ROVAR_REPORT_ERROR_INFO_STRUCT ex_str_to_report_error_info(std::string text)
{
    return discard_text<ROVAR_REPORT_ERROR_INFO_STRUCT>(text);
}

ROVAR_ERROR_INFO_STRUCT ex_str_to_error_info(std::string text)
{
    return discard_text<ROVAR_ERROR_INFO_STRUCT>(text);
}

ROVAR_DYNAMIC_SINGLE_LINK_STRUCT ex_str_to_dynamic_single_link(std::string text)
{
    return discard_text<ROVAR_DYNAMIC_SINGLE_LINK_STRUCT>(text);
}

ROVAR_DYNAMIC_SCARA_STRUCT ex_str_to_dynamic_scara(std::string text)
{
    return discard_text<ROVAR_DYNAMIC_SCARA_STRUCT>(text);
}

ROVAR_DYNAMIC_ART_STRUCT ex_str_to_dynamic_art(std::string text)
{
    return discard_text<ROVAR_DYNAMIC_ART_STRUCT>(text);
}

ROVAR_DYNAMIC_ART2_STRUCT ex_str_to_dynamic_art2(std::string text)
{
    return discard_text<ROVAR_DYNAMIC_ART2_STRUCT>(text);
}

ROVAR_ROBOT_DYNAMIC_PARAM_STRUCT ex_str_to_robot_dynamic_param(std::string text)
{
    return discard_text<ROVAR_ROBOT_DYNAMIC_PARAM_STRUCT>(text);
}
