/*
 * Tests an INI-style settings file class against real files in a fresh temporary directory per
 * test. Each test builds a TProfileFile on one path, sometimes seeds the file with WriteFile, then
 * calls the Read and Write methods and checks either the raw bytes with ReadFile or what a second
 * object reads from the same path. The read tests cover defaults, hand-edited text, number forms,
 * case and string limits. The write tests check that one key changes in place and every other line
 * stays as it was. The last group covers the temporary file used for a write, the file mode,
 * symbolic links and failed writes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <iterator>

#include "platform/ProfileFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// Each test gets its own temporary directory. Path names a file inside it that does not exist
// until a test creates it.
class ProfileFileTest : public ::testing::Test {
protected:
    std::string Path() const { return Temp.File("morvex.ini"); }
    TTempDir Temp;
};
}  // namespace

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndIsCreatedByTheFirstWrite) {
    TProfileFile ini(Path());
    EXPECT_EQ(ini.ReadString("KERNEL", "FileName", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("SCALE", "Dims", 7), 7);
    EXPECT_TRUE(ini.ReadBool("FLAGS", "F_1", true));
    // Reading an absent file never creates it.
    EXPECT_FALSE(fs::exists(Path()));
    ASSERT_TRUE(ini.WriteInteger("SCALE", "Dims", 3));
    // A new file gets LF line ends. An existing file keeps its own, as the CRLF test below shows.
    EXPECT_EQ(ReadFile(Path()), "[SCALE]\nDims=3\n");
}

TEST_F(ProfileFileTest, ReadsHandEditedValues) {
    // Seeds CRLF text with a comment, a key before any section, a section name with blanks around
    // it, keys in mixed case, a repeated key and a second section that differs only in case.
    WriteFile(Path(),
              "; a comment=1\r\n"
              "orphan=5\r\n"
              "[ Colors ]\r\n"
              "  cl_1 =  0x10  \r\n"
              "CL_2=12abc\r\n"
              "CL_3=$FF\r\n"
              "CL_4=-0x10\r\n"
              "CL_5=0xFFFFFFFF\r\n"
              "CL_6=0x100000000\r\n"
              "CL_7=2147483648\r\n"
              "CL_8=-2147483648\r\n"
              "CL_1=99\r\n"
              "Name = \"  quoted value  \"\r\n"
              "Half=\"open\r\n"
              "Empty=\r\n"
              "[FLAGS]\r\n"
              "F_1=2\r\n"
              "F_2=0\r\n"
              "F_3=yes\r\n"
              "[colors]\r\n"
              "CL_9=1\r\n");
    const TProfileFile ini(Path());
    // Section and key names match without regard to case, so "COLORS" finds "[ Colors ]". CL_8 is
    // written as -2147483647 - 1 because the literal 2147483648 does not fit an int32.
    const struct { const char* Key; std::int32_t Expected; } ints[] = {
        {"CL_1", 16},          // trimmed, hex, first occurrence wins over the later CL_1=99
        {"CL_2", -1},          // not a number: the default
        {"CL_3", 255},         // "$" hex
        {"CL_4", -16},         // signed hex
        {"CL_5", -1},          // 32-bit pattern
        {"CL_6", -1},          // more than 32 bits: default
        {"CL_7", -1},          // decimal beyond 32 bits: default
        {"CL_8", -2147483647 - 1},
        {"CL_9", -1},          // only the first [COLORS] section counts
        {"Empty", -1},
    };
    for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("COLORS", c.Key, -1), c.Expected) << c.Key;
    EXPECT_EQ(ini.ReadString("colors", "NAME", ""), "  quoted value  ");
    EXPECT_EQ(ini.ReadString("COLORS", "Half", ""), "\"open");
    EXPECT_EQ(ini.ReadString("COLORS", "Empty", "x"), "");
    // A key above the first section is not found, even under an empty section name.
    EXPECT_EQ(ini.ReadInteger("", "orphan", -1), -1);
    EXPECT_EQ(ini.ReadInteger("COLORS", "; a comment", -1), -1);
    EXPECT_TRUE(ini.ReadBool("FLAGS", "F_1", false));   // 2 is true
    EXPECT_FALSE(ini.ReadBool("FLAGS", "F_2", true));
    EXPECT_TRUE(ini.ReadBool("FLAGS", "F_3", true));    // not a number: the default
    // The same unreadable value returns whichever default is given, which shows that no value was
    // taken from the file.
    EXPECT_FALSE(ini.ReadBool("FLAGS", "F_3", false));
}

TEST_F(ProfileFileTest, LongStringsAreCut) {
    // A has 3000 bytes. B has 2046 bytes followed by a two-byte character occupying bytes 2047 and
    // 2048.
    WriteFile(Path(), "[K]\nA=" + std::string(3000, 'a') + "\nB=" + std::string(2046, 'b') + "\xC3\xA9\n");
    const TProfileFile ini(Path());
    // Strings are cut to 2047 bytes.
    EXPECT_EQ(ini.ReadString("K", "A", ""), std::string(2047, 'a'));
    // A two-byte character straddling the limit is left out whole.
    EXPECT_EQ(ini.ReadString("K", "B", ""), std::string(2046, 'b'));
}

TEST_F(ProfileFileTest, WriteReplacesInPlaceAppendsToItsSectionAndKeepsEverythingElse) {
    // The last line has no line break, and the second section "[kernel]" differs from "[KERNEL]"
    // only in case.
    WriteFile(Path(),
              "; settings\r\n"
              "[KERNEL]\r\n"
              "  FBarrier = 0x10 \r\n"
              "Odd line without equals\r\n"
              "\r\n"
              "[Zone]\r\n"
              "Left=1\r\n"
              "[kernel]\r\n"
              "FBarrier=77");
    TProfileFile ini(Path());
    // Matches the first [KERNEL] and its FBarrier line, replacing that whole line with the
    // spelling given here and dropping the old blanks and value.
    ASSERT_TRUE(ini.WriteInteger("kernel", "fbarrier", 60));
    // A new key is added after the last non-blank line of its section, so Preload lands after the
    // odd line and before the blank one.
    ASSERT_TRUE(ini.WriteBool("KERNEL", "Preload", false));
    ASSERT_TRUE(ini.WriteInteger("ZONE", "Top", -3));
    // An absent section is appended at the end. The unterminated last line first gets the file's
    // CRLF.
    ASSERT_TRUE(ini.WriteString("SCALE", "Name", "a b"));
    EXPECT_EQ(ReadFile(Path()),
              "; settings\r\n"
              "[KERNEL]\r\n"
              "fbarrier=60\r\n"
              "Odd line without equals\r\n"
              "Preload=0\r\n"
              "\r\n"
              "[Zone]\r\n"
              "Left=1\r\n"
              "Top=-3\r\n"
              "[kernel]\r\n"
              "FBarrier=77\r\n"
              "[SCALE]\r\n"
              "Name=a b\r\n");
    // A second object sees what the first one wrote.
    const TProfileFile again(Path());
    // The original spelling finds the lower-case line written above.
    EXPECT_EQ(again.ReadInteger("KERNEL", "FBarrier", 0), 60);
    EXPECT_FALSE(again.ReadBool("KERNEL", "Preload", true));
}

TEST_F(ProfileFileTest, BoolWrittenBackAsOne) {
    WriteFile(Path(), "[FLAGS]\nF_1=2\n");
    TProfileFile ini(Path());
    // Reading "2" gives true, and writing it back stores it as "1".
    const bool f1 = ini.ReadBool("FLAGS", "F_1", false);
    ASSERT_TRUE(ini.WriteBool("FLAGS", "F_1", f1));
    EXPECT_EQ(ReadFile(Path()), "[FLAGS]\nF_1=1\n");
}

TEST_F(ProfileFileTest, LineBreaksInValuesCannotInjectLines) {
    TProfileFile ini(Path());
    // Line breaks are dropped from written values, so they cannot start new lines or sections.
    ASSERT_TRUE(ini.WriteString("KERNEL", "FileName", "/tmp/a\n[COLORS]\r\nCL_1=0"));
    const TProfileFile again(Path());
    EXPECT_EQ(again.ReadString("KERNEL", "FileName", ""), "/tmp/a[COLORS]CL_1=0");
    // The embedded "[COLORS]" did not become a section, so the default comes back.
    EXPECT_EQ(again.ReadInteger("COLORS", "CL_1", 5), 5);
}

// Values a read would change (blanks at either end, enclosing quotes: file names can have
// both) are written inside quotes and read back as they were; plain values stay unquoted.
TEST_F(ProfileFileTest, StringsReadBackAsWritten) {
    // These values cover blanks at either end, a lone tab, enclosing and unbalanced quotes, and
    // the empty string.
    const std::string values[] = {" x.png", "y.png ", "\t", "\"a\"", "\"", "\"\"", "plain name.png", "a\"b\"", ""};
    TProfileFile ini(Path());
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(ini.WriteString("KERNEL", "K" + std::to_string(i), values[i]));
    const TProfileFile again(Path());
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(again.ReadString("KERNEL", "K" + std::to_string(i), "?"), values[i]) << i;
    const std::string text = ReadFile(Path());
    // Quoting is used only where a plain read would change the value: K0 has a leading blank, and
    // K6 stays bare.
    EXPECT_NE(text.find("K0=\" x.png\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("K6=plain name.png\n"), std::string::npos) << text;
}

TEST_F(ProfileFileTest, WriteLeavesNoTemporaryFilesAndKeepsTheMode) {
    WriteFile(Path(), "[A]\nx=1\n");
    // A mode other than the usual default, so keeping it shows that the write copies the mode.
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TProfileFile ini(Path());
    ASSERT_TRUE(ini.WriteInteger("A", "x", 2));
    EXPECT_EQ(fs::status(Path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int files = 0;
    // The temporary directory held only the settings file, so a count of 1 means no temporary file
    // was left behind.
    for (const auto& e : fs::directory_iterator(Temp.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileFileTest, WriteThroughALinkReplacesTheLinkedFile) {
    const std::string real = Temp.File("real.ini");
    WriteFile(real, "[A]\nx=1\n");
    fs::create_symlink(real, Path());
    TProfileFile ini(Path());
    ASSERT_TRUE(ini.WriteInteger("A", "x", 2));
    // The link remains a link, and its target receives the new content.
    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(ReadFile(real), "[A]\nx=2\n");
}

// Failures: the file keeps what it had, the object says why.
TEST_F(ProfileFileTest, ReadOnlyFileIsNotReplaced) {
    WriteFile(Path(), "[A]\nx=1\n");
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TProfileFile ini(Path());
    EXPECT_FALSE(ini.WriteInteger("A", "x", 2));
    EXPECT_EQ(ini.LastError(), "the file is read-only");
    EXPECT_EQ(ReadFile(Path()), "[A]\nx=1\n");
    // The failed write changes the file but not the object: it returns the value it was given.
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 2);  // the object keeps the value it was given
}

TEST_F(ProfileFileTest, UnwritableFolderFails) {
    // /proc takes no new files, not even from root.
    TProfileFile ini("/proc/morvex-settings-test.ini");
    EXPECT_FALSE(ini.WriteInteger("A", "x", 2));
    EXPECT_FALSE(ini.LastError().empty());
    EXPECT_FALSE(fs::exists("/proc/morvex-settings-test.ini"));
}

TEST_F(ProfileFileTest, UnreadableFileIsNeverOverwritten) {
    // A directory at the path cannot be read as a file, and the write must then fail without
    // removing or replacing it.
    fs::create_directory(Path());  // exists, but cannot be read as a file
    TProfileFile ini(Path());
    EXPECT_FALSE(ini.WriteInteger("A", "x", 2));
    EXPECT_TRUE(fs::is_directory(Path()));
}

TEST_F(ProfileFileTest, FullDiskLosesNothing) {
    // The seed is 209 bytes, well over the 64-byte limit set below, so rewriting it cannot fit.
    const std::string original = "[A]\nx=1\n" + std::string(200, ';') + "\n";
    WriteFile(Path(), original);
    TProfileFile ini(Path());
    // A file size limit makes the temporary file's write fail as a full disk would.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, exceeding the limit makes the write call fail with an error instead of
    // ending the process.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = ini.WriteInteger("A", "x", 2);
    const std::string error = ini.LastError();
    // The limit and the handler are restored before any check, so gtest output and the next write
    // are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(Path()), original);
    int files = 0;
    for (const auto& e : fs::directory_iterator(Temp.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);  // the partial temporary file is gone
    // Once there is room again, the next write stores everything.
    ASSERT_TRUE(ini.WriteInteger("A", "y", 3));
    const TProfileFile again(Path());
    EXPECT_EQ(again.ReadInteger("A", "x", 0), 2);
    EXPECT_EQ(again.ReadInteger("A", "y", 0), 3);
}
