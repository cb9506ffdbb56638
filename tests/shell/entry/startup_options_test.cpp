/*
 * Parses a table of command lines and compares the result field by field with the expected
 * options. Expected values start from the defaults and name only what changes, so a row also fails
 * when the parser touches something else. The rows fix these rules: switches match as a whole and
 * by case, a switch that takes a value takes the next argument whatever it looks like, the later
 * of two settings wins, and leftovers are kept in order. A new option field needs its own
 * comparison in the loop, or differences in it go unnoticed.
 */
#include "shell/entry/startup_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

StartupOptions Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "Rididod");
    std::vector<const char*> argv;
    // The pointers are taken after the program name is inserted, because inserting moves the
    // strings.
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    StartupOptions expected;
};

// Takes a plain function pointer, so the lambdas in the table cannot capture anything.
StartupOptions With(void (*change)(StartupOptions&)) {
    StartupOptions options;
    change(options);
    return options;
}

const std::vector<Case> kCases = {
    {"nothing", {}, StartupOptions{}},
    {"runtime", {"--runtime"}, With([](StartupOptions& o) { o.editor = false; })},
    {"locked runtime", {"--locked-runtime"}, With([](StartupOptions& o) {
         // The locked runtime implies the runtime: editor goes off without --runtime being given.
         o.editor = false;
         o.locked = true;
     })},
    {"every plain switch",
     {"--locked-runtime", "--auto-start", "--new", "--validate-project", "--configure-port"},
     With([](StartupOptions& o) {
         o.editor = false;
         o.locked = true;
         o.auto_start = true;
         o.new_project = true;
         o.validate = true;
         o.configure_port = true;
     })},
    {"values",
     {"--project", "/plant/line 1.hmi", "--project-name", "灌装线", "--serial-port", "/dev/ttyUSB0"},
     With([](StartupOptions& o) {
         o.project_path = "/plant/line 1.hmi";
         o.project_name = "灌装线";
         o.serial_port = "/dev/ttyUSB0";
     })},
    {"relative project kept as typed", {"--project", "../a.hmi"}, With([](StartupOptions& o) {
         o.project_path = "../a.hmi";
     })},
    {"later project wins", {"--project", "a.hmi", "--project", "b.hmi"}, With([](StartupOptions& o) {
         o.project_path = "b.hmi";
     })},
    {"path spelled like a switch", {"--project", "--runtime"}, With([](StartupOptions& o) {
         // --runtime is used up as the path, so editor keeps its default.
         o.project_path = "--runtime";
     })},
    {"name spelled like a switch", {"--project-name", "--locked-runtime", "--runtime"}, With([](StartupOptions& o) {
         // The first switch is the name, so locked stays off; --runtime comes after the value and
         // counts.
         o.project_name = "--locked-runtime";
         o.editor = false;
     })},
    {"port spelled like a value switch", {"--serial-port", "--project", "x.hmi"}, With([](StartupOptions& o) {
         // --serial-port takes "--project" as its value. That leaves "x.hmi" standing alone, and a
         // lone file is the project.
         o.serial_port = "--project";
         o.project_path = "x.hmi";
     })},
    {"value switch without value told apart", {"--runtime", "--project"}, With([](StartupOptions& o) {
         o.editor = false;
         // Nothing follows to be taken, so the switch is reported here and not among the ignored
         // arguments.
         o.missing_value = {"--project"};
     })},
    {"file alone is the project", {"/plant/line 1.hmi"}, With([](StartupOptions& o) {
         o.project_path = "/plant/line 1.hmi";
     })},
    {"later of file and --project wins", {"--project", "a.hmi", "b.hmi"}, With([](StartupOptions& o) {
         // A lone file and --project set the same field, so the order on the command line decides.
         o.project_path = "b.hmi";
     })},
    {"empty value taken", {"--project", "a.hmi", "--project", ""}, StartupOptions{}},
    {"case and whole-argument matching",
     {"--Runtime", "--runtime=1", "-runtime", "--new-project"},
     With([](StartupOptions& o) {
         // The argument is not split at the equals sign, and a leading dash keeps "-runtime" from
         // being read as a file.
         o.ignored = {"--Runtime", "--runtime=1", "-runtime", "--new-project"};
     })},
    {"theme dark", {"--theme-dark"}, With([](StartupOptions& o) { o.theme_preset = 1; })},
    {"later theme wins", {"--theme-dark", "--theme-night"}, With([](StartupOptions& o) { o.theme_preset = 2; })},
    {"later theme wins reversed", {"--theme-night", "--theme-dark"}, With([](StartupOptions& o) {
         // The last one given wins, not the higher number: night then dark gives 1, dark then
         // night gives 2.
         o.theme_preset = 1;
     })},
    {"help", {"--help"}, With([](StartupOptions& o) { o.help = true; })},
    {"short help among others", {"--runtime", "-h"}, With([](StartupOptions& o) {
         o.editor = false;
         o.help = true;
     })},
    {"help as a value is a value", {"--project", "-h"}, With([](StartupOptions& o) { o.project_path = "-h"; })},
    {"unknown arguments kept in order", {"--bogus", "-x", "--Help", ""}, With([](StartupOptions& o) {
         // An empty argument standing alone is ignored; it does not become an empty project path.
         o.ignored = {"--bogus", "-x", "--Help", ""};
     })},
    {"value switch without value kept", {"--new", "--serial-port"}, With([](StartupOptions& o) {
         o.new_project = true;
         o.missing_value = {"--serial-port"};
     })},
};

TEST(StartupOptions, CommandLineTable) {
    for (const auto& c : kCases) {
        // Names the row in a failure message, since all rows share the same comparison lines.
        SCOPED_TRACE(c.name);
        const auto actual = Parse(c.arguments);
        // EXPECT rather than ASSERT, so one run shows all differing fields and goes on with the
        // next row.
        EXPECT_EQ(actual.editor, c.expected.editor);
        EXPECT_EQ(actual.locked, c.expected.locked);
        EXPECT_EQ(actual.auto_start, c.expected.auto_start);
        EXPECT_EQ(actual.new_project, c.expected.new_project);
        EXPECT_EQ(actual.validate, c.expected.validate);
        EXPECT_EQ(actual.configure_port, c.expected.configure_port);
        EXPECT_EQ(actual.theme_preset, c.expected.theme_preset);
        EXPECT_EQ(actual.project_path, c.expected.project_path);
        EXPECT_EQ(actual.project_name, c.expected.project_name);
        EXPECT_EQ(actual.serial_port, c.expected.serial_port);
        EXPECT_EQ(actual.help, c.expected.help);
        EXPECT_EQ(actual.ignored, c.expected.ignored);
        EXPECT_EQ(actual.missing_value, c.expected.missing_value);
    }
}

}  // namespace
