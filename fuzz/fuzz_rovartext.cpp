// Record texts of arbitrary contents given to every robot-variable record
// reader, the field splitter and the checksum suffix. A record read from any
// text and written again gives a text that reads and writes back to itself;
// the readers of the records without a text form give the all-zero record.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/framework/rovar_tc.h"
#include "plcsrv/framework/tests/rovar_fields.h"

namespace {

// The records whose writer's text is not of the form their reader takes.
const std::set<std::string> kOtherForm = {
    "ROVAR_CART_POS_STRUCT",         "ROVAR_ROBOT_VEL_STRUCT",
    "ROVAR_CURRENT_POSITION_STRUCT", "ROVAR_ROBOT_INNER_ORI_STRUCT",
    "ROVAR_TRACKING_OBJECT_DATA_STRUCT", "ROVAR_TIME_DATA_STRUCT",
    "ROVAR_ROBOT_POINT_INFO_STRUCT",
};

template <class T>
bool all_zero(const T &r)
{
    static const T zero{};
    return memcmp(static_cast<const void *>(&r), static_cast<const void *>(&zero), sizeof r) == 0;
}

struct ReadAll {
    const std::string *text;

    template <class T>
    void run(const char *name, T (*reader)(std::string))
    {
        std::unique_ptr<T> r(new T(reader(*text)));
        if (kOtherForm.count(name)) return;
        const std::string once = ex_rovar_struct_to_string(*r);
        *r = reader(once);
        FUZZ_CHECK(ex_rovar_struct_to_string(*r) == once);
    }
};

template <class T, class R>
void stable(const std::string &text, R reader)
{
    const std::string once = ex_rovar_struct_to_string(reader(text));
    FUZZ_CHECK(ex_rovar_struct_to_string(reader(once)) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);

    ReadAll all{&text};
    rovar_each_reader(all);
    stable<ROVAR_DYNAMIC_MOTION_STRUCT>(text, ex_str_to_dynamic_motion);
    stable<ROVAR_OVERLAP_PARAM_STRUCT>(text, ex_str_to_overlap_param);
    ex_str_to_csys_tcs_input(text);
    ex_str_to_robot_point_info(text);

    FUZZ_CHECK(all_zero(ex_str_to_error_value_info(text)));
    FUZZ_CHECK(all_zero(*std::unique_ptr<ROVAR_REPORT_ERROR_INFO_STRUCT>(
        new ROVAR_REPORT_ERROR_INFO_STRUCT(ex_str_to_report_error_info(text)))));
    FUZZ_CHECK(all_zero(ex_str_to_error_info(text)));
    FUZZ_CHECK(all_zero(ex_str_to_dynamic_single_link(text)));
    std::unique_ptr<ROVAR_ROBOT_DYNAMIC_PARAM_STRUCT> dyn(
        new ROVAR_ROBOT_DYNAMIC_PARAM_STRUCT(ex_str_to_robot_dynamic_param(text)));
    FUZZ_CHECK(all_zero(*dyn));
    std::unique_ptr<ROVAR_DIAGNOSE_DATA_STRUCT> rec(
        new ROVAR_DIAGNOSE_DATA_STRUCT(ex_str_to_diagnose_data(text)));
    FUZZ_CHECK(all_zero(*rec));

    // One piece per separator, and one more for a non-empty rest.
    std::vector<std::string> pieces;
    strint_split(text, pieces, ",");
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    const size_t rest = text.size() - (text.rfind(',') == std::string::npos ? 0 : text.rfind(',') + 1);
    FUZZ_CHECK(pieces.size() == commas + (rest > 0 ? 1 : 0));

    // The checksum suffix comes off again.
    const std::string sealed = text + gen_sum_check_code_str(text);
    FUZZ_CHECK(str_delete_check_code(sealed) == text);
    FUZZ_CHECK(extra_check_code(sealed) == gen_sum_check_code(text));
    return 0;
}
