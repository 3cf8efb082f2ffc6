#include "tests/support/host_fixture.h"

#include <functional>

namespace {

using ToolkitErrors = HostTest;

TEST_F(ToolkitErrors, AreWordedWithTheirCodeAndArguments) {
  struct {
    std::function<int32_t()> call;
    const char* text;
  } cases[] = {
      {[] {
         return Kv_Report_Error(4, "ERR_FILE_OPEN_READ", "ImportConverter_Lightwave()", "Lightwave",
                                "x.lwo");
       },
       "Error ERR_FILE_OPEN_READ in ImportConverter_Lightwave(): cannot open the Lightwave file "
       "\"x.lwo\" for reading\n"},
      {[] {
         return Kv_Report_Error(4, "ERR_FILE_OPEN_READ", "ImportConverter_Lightwave()", "Lightwave",
                                nullptr);
       },
       "Error ERR_FILE_OPEN_READ in ImportConverter_Lightwave(): cannot open the Lightwave file "
       "(no name) for reading\n"},
      {[] {
         return Kv_Report_Error(4, "ERR_GEOM_IMPORT_BAD_TOKEN", "ImportConverter_Lightwave()",
                                "bogus_word");
       },
       "Error ERR_GEOM_IMPORT_BAD_TOKEN in ImportConverter_Lightwave(): unrecognised argument "
       "word \"bogus_word\"\n"},
      {[] {
         return Kv_Report_Error(4, "OUTERR_FILE_OPEN_WRITE", "SaveImportConvertOptions_Lightwave()",
                                "options", "c:\\imp_lw.ini", 0);
       },
       "Error OUTERR_FILE_OPEN_WRITE in SaveImportConvertOptions_Lightwave(): cannot open the "
       "options file \"c:\\imp_lw.ini\" for writing\n"},
      {[] { return Kv_Report_Error(3, "ERR_SOMETHING_ELSE", "f()", "a \"q\"", "b"); },
       "Warning ERR_SOMETHING_ELSE in f(): \"a \\\"q\\\"\", \"b\"\n"},
  };
  for (const auto& c : cases) {
    printed_.clear();
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(printed_, c.text);
  }
}

TEST_F(ToolkitErrors, AListThatDoesNotFitIsReportedNotRead) {
  EXPECT_EQ(Kv_Report_Error("ERR_FILE_OPEN_READ", "f()"), 0);
  EXPECT_EQ(printed_, "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Report_Error: argument 1: expected an "
                      "integer, got a string; the call is ignored\n");
  printed_.clear();
  EXPECT_EQ(Kv_Report_Error(4, "ERR_X", "f()", "a", 0, "b"), 0);
  EXPECT_EQ(printed_, "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Report_Error: argument 6: arguments "
                      "after the closing 0; the call is ignored\n");
}

using CallLog = HostTest;

TEST_F(CallLog, OneLinePerCallInCallOrderWithoutTheHelpers) {
  start_log();
  char* slot = nullptr;
  Import_IO_Copy_String(&slot, "not logged");
  char buf[256] = "MiXeD";
  Import_IO_String_To_Lower(buf, buf);
  Import_IO_Strip_Whitespace(buf);
  Import_IO_ExtractBaseFileName("a/b", buf);
  Kv_ExtractBaseFileName("a/b", buf, 0);
  void* block = Kv_Alloc_Memory(0, 0, 4);
  Kv_Free_Memory(block);
  Kv_Inquire_Token("surface");

  Kv_Report_Error(4, "ERR_GEOM_IMPORT_BAD_TOKEN", "ImportConverter_Lightwave()", "tab\there");
  Import_IO_MakeAndSaveUniqueName(Kv_Inquire_Token("surface"), "skin", buf);
  Import_IO_printf("\tPolygons            = %ld\n", 12L);
  Import_IO_Progress p{20, 8, 100, 1, 2};
  Import_IO_Check_For_Abort(&p);
  char* env = nullptr;
  Kv_Inquire_Environment("KL_WORKING_DIR", &env);
  Kv_RegisterClassStorage(0xcab3ffa8u, 0, 0);
  Kv_Free_Memory(slot);
  EXPECT_EQ(stop_log(),
            "Kv_Report_Error(4, \"ERR_GEOM_IMPORT_BAD_TOKEN\", \"ImportConverter_Lightwave()\", "
            "\"tab\\there\")\n"
            "Import_IO_MakeAndSaveUniqueName(surface, \"skin\", out)\n"
            "Import_IO_printf(\"\\tPolygons            = 12\\n\")\n"
            "Import_IO_Check_For_Abort([20, 8, 100, 1, 2])\n"
            "Kv_Inquire_Environment(\"KL_WORKING_DIR\", out)\n"
            "Kv_RegisterClassStorage(3400794024, 0, 0)\n");
}

} // namespace

namespace {

void print_message(Import_IO_Error* error) { Import_IO_printf("%s", error->message); }

using ReportedMessages = HostTest;

// A reported message without its line end is still shown on a line of its
// own: the next text starts a new line unless it starts with one itself.
TEST_F(ReportedMessages, EachStandsOnItsOwnLine) {
  struct {
    const char* what;
    std::function<void()> more;
    const char* shown;
  } cases[] = {
      {"a second report", [] { Import_IO_Report_Error(4, "second"); }, "first\nsecond"},
      {"printed text", [] { Import_IO_printf("more"); }, "first\nmore"},
      {"text starting a line", [] { Import_IO_printf("\nstats\n"); }, "first\nstats\n"},
      {"a worded toolkit error", [] { Kv_Report_Error(4, "ERR_X", "f()", "a", 0); },
       "first\nError ERR_X in f(): \"a\"\n"},
  };
  for (bool bracketed : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bracketed ? " in a run" : " outside a run"));
      Kl_Host_Reset();
      printed_.clear();
      if (bracketed)
        Import_IO_Initialize("x.lwo", print_message);
      Import_IO_Report_Error(4, "first");
      c.more();
      if (bracketed)
        Import_IO_Cleanup();
      EXPECT_EQ(printed_, c.shown);
    }
  // Printed pieces of one line outside reports stay on one line.
  Kl_Host_Reset();
  printed_.clear();
  Import_IO_printf("a");
  Import_IO_printf("b\n");
  EXPECT_EQ(printed_, "ab\n");
}

} // namespace
