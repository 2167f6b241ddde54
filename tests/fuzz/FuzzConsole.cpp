// Console lines through the tokenizer, the completion and the dispatcher, with every
// command the program registers: the console's own, and those of the kernel and the
// picture made through the application object (no plug-ins, no window).
//
// An input is one or more lines separated by NUL bytes (so that a line may hold every
// delimiter, line feeds included); the console's state is reset before each input, so an
// input replays alone. Checked, beyond crashes and fatal checks: the tokens of a line are
// its text without delimiters; a completed line is complete (completing it again changes
// nothing); the current root stays a root; a number the dispatcher takes as a float shows
// (FormatGeneral) as text that reads back as the same number to 15 digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "app/xApplication.h"
#include "console/xConsole.h"
#include "console/xTokenizer.h"
#include "platform/NumberFormat.h"

namespace {

struct TFuzzConsole {
    TFuzzSink Sink;
    TFuzzScratch Scratch;
    std::unique_ptr<TApplication> App;
    TKernel* Kernel = nullptr;
};
std::unique_ptr<TFuzzConsole> Env;  // made once, ended at exit (the scratch folder goes)

// Longest input line count worth running: beyond it an input only repeats itself.
constexpr int MaxLines = 64;

void CheckTokens(const std::string& line) {
    TTokenizer tokenizer(ConsoleDelimiters);
    std::string joined;
    if (tokenizer.Start(line)) {
        do {
            FUZZ_CHECK(!tokenizer.Token.empty(), "empty token");
            for (char c : tokenizer.Token) FUZZ_CHECK(!tokenizer.IsDelimiter(c), "delimiter inside a token");
            joined += tokenizer.Token;
        } while (tokenizer.Next());
    }
    std::string expected;
    for (char c : line)
        if (!tokenizer.IsDelimiter(c)) expected += c;
    FUZZ_CHECK(joined == expected, "tokens are not the line without its delimiters");
}

void CheckNumber(const std::string& token) {
    double value = 0;
    std::int32_t i = 0;
    if (ParseInt32(token, i) || !ParseDouble(token, value)) return;
    FUZZ_CHECK(std::isfinite(value), "ParseDouble took \"" + token + "\" as " + FormatGeneral(value));
    const std::string shown = FormatGeneral(value);
    double back = 0;
    FUZZ_CHECK(ParseDouble(shown, back), "\"" + token + "\" shows as \"" + shown + "\", which does not read");
    const double tolerance = std::fabs(value) * 1e-14 + std::numeric_limits<double>::denorm_min();
    FUZZ_CHECK(std::fabs(back - value) <= tolerance, "\"" + token + "\" shows as \"" + shown + "\"");
}

void RunLine(TConsole& console, const std::string& line) {
    CheckTokens(line);
    TTokenizer words(ConsoleDelimiters);
    if (words.Start(LowerCaseAscii(line))) {
        do CheckNumber(words.Token);
        while (words.Next());
    }

    std::string completed = line;
    if (console.TryComplete(completed)) {
        FUZZ_CHECK(!completed.empty() && completed.front() == '>', "completed to \"" + completed + "\"");
        std::string again = completed;
        FUZZ_CHECK(!console.TryComplete(again) || again == completed,
                   "\"" + completed + "\" completes again, to \"" + again + "\"");
    }

    console.ExecuteLine(line);
    FUZZ_CHECK(console.CurrentRoot >= 0 && console.CurrentRoot < static_cast<std::int32_t>(console.Roots.size()),
               "current root " + std::to_string(console.CurrentRoot));
    FUZZ_CHECK(console.ArgCount == 0, "arguments left after a line");
    console.GetPrompt();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Env = std::make_unique<TFuzzConsole>();
    Env->App = std::make_unique<TApplication>(&Env->Sink, Env->Scratch.File("morvex.ini"));
    Env->Kernel = &Env->App->CreateKernel({}, {false, "", 0});
    FUZZ_CHECK(Console != nullptr && Console->FindRoot("picture") > 0, "the kernel registered no commands");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TConsole& console = *Console;
    console.CurrentRoot = 0;
    console.AutoComplete = true;
    console.Echo = true;
    console.IniFile = true;
    Env->Kernel->Preload = true;

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    for (int n = 0; n < MaxLines && pos <= input.size(); ++n) {
        std::size_t end = input.find('\0', pos);
        if (end == std::string::npos) end = input.size();
        RunLine(console, input.substr(pos, end - pos));
        pos = end + 1;
    }
    return 0;
}
