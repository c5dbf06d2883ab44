// The Telnet filter: data, commands, option verbs and subnegotiations separated from one
// stream, also when a sequence is split across reads.
#include "internet/ctlclass/TelnetFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Turns each hook call into one string, so a case can compare the whole order of events with a
// single vector; errors are kept apart so every case can require that there were none.
class Log : public TelnetHooks {
public:
    void OnTelnetData(const char* data, uint32_t length) override { events.push_back("data " + std::string(data, length)); }
    void OnCommand(int code) override { events.push_back("cmd " + std::to_string(code)); }
    void OnDo(int o) override { events.push_back("do " + std::to_string(o)); }
    void OnDont(int o) override { events.push_back("dont " + std::to_string(o)); }
    void OnWill(int o) override { events.push_back("will " + std::to_string(o)); }
    void OnWont(int o) override { events.push_back("wont " + std::to_string(o)); }
    void OnSubOption(const char* bytes, uint32_t length) override { events.push_back("sub " + std::string(bytes, length)); }
    void OnError(int code, const char*) override { errors.push_back(code); }
    std::vector<std::string> events;
    std::vector<int> errors;
};

// A fresh filter is Reset before its first Filter call. Each read goes in as its own call, so a
// sequence split across reads is only whole if the filter carries its state between calls.
std::vector<std::string> Filtered(const std::vector<std::string>& reads, Log& log) {
    TelnetFilter filter;
    filter.Reset();
    for (const std::string& r : reads) filter.Filter(r.data(), static_cast<uint32_t>(r.size()), log);
    return log.events;
}

// As the expected events show, a subnegotiation is reported with its leading IAC SB and its
// closing IAC but without SE. Any IAC followed by a byte that is not a verb is reported as a
// command with that byte's code, so "A" gives 65.
TEST(TelnetFilter, SeparatesDataFromSequences) {
    const struct {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::string> events;
    } cases[] = {
        {"option between data", {"abc\xFF\xFD\x01" "def"}, {"data abc", "do 1", "data def"}},
        {"escaped IAC", {"\xFF\xFF"}, {"data \xFF"}},
        {"commands", {"\xFF\xF1\xFF" "A"}, {"cmd 241", "cmd 65"}},
        {"all four verbs", {"\xFF\xFB\x01\xFF\xFC\x02\xFF\xFD\x03\xFF\xFE\x04"}, {"will 1", "wont 2", "do 3", "dont 4"}},
        {"subnegotiation", {"\xFF\xFA\x18\x01\xFF\xF0" "x"}, {"sub \xFF\xFA\x18\x01\xFF", "data x"}},
        {"IAC alone, verb later", {"ab\xFF", "\xFD\x03" "cd"}, {"data ab", "do 3", "data cd"}},
        {"subnegotiation over three reads", {"\xFF\xFA", "\x18\x00VT"s, "100\xFF\xF0"},
         {"sub \xFF\xFA\x18\x00VT100\xFF"s}},
        {"IAC IAC inside a subnegotiation stays", {"\xFF\xFA\x01\xFF\xFF\xF0"}, {"sub \xFF\xFA\x01\xFF\xFF"}},
    };
    for (const auto& c : cases) {
        Log log;
        std::vector<std::string> reads;
        for (const std::string& r : c.reads) reads.push_back(r);
        EXPECT_EQ(c.events, Filtered(reads, log)) << c.what;
        EXPECT_TRUE(log.errors.empty()) << c.what;
    }
}

// The input is 1100 bytes: three header bytes, 1097 fill bytes and a bare F0 with no IAC before
// it. Only 1023 bytes are kept, and each of the other 77 bytes raises one error.
TEST(TelnetFilter, OverlongSubnegotiationIsCut) {
    std::string sub = "\xFF\xFA\x18";
    sub += std::string(1100 - 3, 'x');
    sub += "\xF0";
    Log log;
    Filtered({sub}, log);
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(4u + 1023u, log.events[0].size());  // "sub " and 1023 bytes
    EXPECT_EQ(1100u - 1023u, log.errors.size());
    EXPECT_EQ(191, log.errors[0]);
}

// Seven bytes of text come out as eleven, with IAC SB in front and IAC SE behind. For 2000 bytes
// the output stops at 1024, and SE is still its last byte.
TEST(TelnetFilter, BuildsSubnegotiations) {
    char out[1024];
    const std::string text("\x18\x00VT100", 7);
    const uint16_t n = TelnetFilter::BuildSubOption(text.data(), 7, out);
    EXPECT_EQ(std::string("\xFF\xFA\x18\x00VT100\xFF\xF0", 11), std::string(out, n));
    const std::string longText(2000, 'y');
    EXPECT_EQ(1024, TelnetFilter::BuildSubOption(longText.data(), 2000, out));
    EXPECT_EQ('\xF0', out[1023]);
}

}  // namespace
