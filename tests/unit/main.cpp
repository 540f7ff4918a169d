// The unit tests' main: every test runs once with each form of the byte
// scanning that the build has on this processor (platform/bytescan.h), one
// round of the tests a form, the processor's best form last.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/bytescan.h"

namespace {

class each_form : public testing::EmptyTestEventListener {
    void OnTestIterationStart(const testing::UnitTest&, int iteration) override {
        const auto& forms = lyrafold::scan_forms();
        lyrafold::scan_form form = forms[static_cast<size_t>(iteration) % forms.size()];
        lyrafold::use_scan_form(form);
        std::printf("[ scanning ] %s\n", lyrafold::scan_form_name(form));
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A round for each form, times the rounds asked for.
    testing::GTEST_FLAG(repeat) *= static_cast<int>(lyrafold::scan_forms().size());
    testing::UnitTest::GetInstance()->listeners().Append(new each_form);
    return RUN_ALL_TESTS();
}
