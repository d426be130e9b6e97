#ifndef SKIFF_WX_ENVIRONMENT_H
#define SKIFF_WX_ENVIRONMENT_H

// Starts the GUI toolkit once for a whole test program (needs an X display)
// and turns the toolkit's assertion failures into test failures. Header only,
// so the common test library itself needs no GUI toolkit: a test source that
// includes this header registers the environment, once per program.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

class skiff_wx_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char program_name[] = "skiff_gui_tests";
        static char *arguments[] = { program_name, nullptr };
        int count = 1;
        wxSetAssertHandler(report_assert);
        wxApp::SetInstance(new wxApp);
        started = wxEntryStart(count, arguments);
        ASSERT_TRUE(started) << "the GUI toolkit did not start; is DISPLAY set?";
    }

    void TearDown() override
    {
        if (started)
            wxEntryCleanup();
    }

private:
    bool started = false;

    static void report_assert(const wxString &file, int line, const wxString &function, const wxString &condition,
                              const wxString &message)
    {
        ADD_FAILURE_AT(file.utf8_str().data(), line)
            << "toolkit assertion in " << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
            << message.utf8_str().data();
    }
};

// The toolkit's libraries keep caches for the life of the process, which
// LeakSanitizer would otherwise report at the end of every GUI test.
extern "C" inline __attribute__((used)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n";
}

inline ::testing::Environment *const skiff_wx_environment_registered =
    ::testing::AddGlobalTestEnvironment(new skiff_wx_environment);

#endif
