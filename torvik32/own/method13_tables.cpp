/*
 * Supplies the fixed data for method 13: five predefined code-length sets, kept as one character
 * per symbol and expanded once into number arrays on first request, plus the conversion of any
 * length table into canonical codes. predefinedSet is the only way to reach the sets: its first
 * call runs buildSets, which feeds each text through expand and lengthOf. canonicalCodes first
 * checks the lengths with kraftSum and refuses tables that use more code space than exists, then
 * hands out codes length by length.
 */
#include "own/method13_tables.h"

#include <bit>
#include <string_view>

namespace torvik::m13 {

const std::array<FixedCode, 37> kLengthCode = {{
    {1496, 11}, {88, 8},    {64, 8},     {192, 8},    {0, 8},      {120, 7},   {43, 6},
    {20, 5},    {12, 5},    {28, 5},     {27, 5},     {11, 6},     {16, 5},    {32, 6},
    {56, 7},    {24, 7},    {216, 9},    {3032, 12},  {384, 10},   {1664, 11}, {896, 11},
    {3968, 12}, {1920, 12}, {1152, 11},  {128, 11},   {640, 11},   {984, 12},  {4056, 12},
    {2008, 12}, {2520, 12}, {472, 12},   {4, 5},      {1, 2},      {2, 2},     {7, 3},
    {3, 4},     {8, 5},
}};

namespace {

// One character per symbol: '0'..'9' are lengths 0..9, 'a'..'i' lengths 10..18.
struct SetText {
    std::string_view first, second, distance;
};

// Entry s here is returned by predefinedSet(s + 1).
constexpr SetText kSetTexts[5] = {
    {"45788999979998999999999a99aa9a9959999a999999997998999999999999999899889999999789799779999a9aaa9995987598879988557a585899999a99a99aaaaaaa9aaaaaaa9aaaaaaaaaaaaaaa9aaaaaaa99aaaaaaaaaaaaaaaa9aaaaa9aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa9aaaaaaaaaaa99aa9aaaaaaa9aaa9a956558999999aaa9aaaaaaaaaaaaaaaaaaaaa9a999a9a9a9a9aaa9a9aa999699a95",
     "456677677768788889698989998a5979698a9a8899798989886998899a899a8a8888897a699b78898a7869a99a8b9b9a9898888a99aa89888b98899a8baa8a9a899b9b9aabac9cabab9aababababaaa9998768bb9cac9bbbacbbacabaaababbb9cacbcabacbcbcbcacbcbbacabacacacabbbabbbacbcaabb9cbcabacabacaba754667778877686779899abbbcbabcbcbccccbccbcbcbdbcadaeedefegffiii9i8",
     "56333333346"},
    {"4778788887878798889999aa9aaaaa9959899ba9899989788899999a999a99a988777889889988787a8779999aabbba9868775777698676679666788889a9a9989aa9aa99aaaaaaa9aabaaaaaaababaa9baaaaaa99abababacabacbcacababbb9abbbccaaabbabaa9bababbbabbcbbaaabaabbcaabbcbbab9cabbbababab9a97356677888999baaacdbccbdccbccdcededfdeffedffefeffefddeffeeggfffcfa",
     "566667777778787778888989899979886989898989898988888989899a8a899888788989798a8989898889999a9b9a9a88898889989a89888b8789999a9a9a98899a9a9a8a9a9bab9baaab9b9a9b9baa9a998a9b999bab9b9b9bababab9aabaa8a9aab9b9aab9aa99a9a9a9a9b9baa9a9b9b9b9a9b9b9b9a8b9a9a9a8a898987445666777788878899aaaaaabbaacbbccbccbccccccbcbdcdcdeeefdedeiih7g9",
     "5644333334446"},
    {"6666698849898999899a8aaa9aaa9aa9998a9a9a9a9a99898999aaaa999a9a9978898999899a99898988899999aaaaa98898978898aa89888a88889999aaaaa9799aaaaa9aaaaaa99aaaaaaaa9aaaaaa9aaaaaaa999aaaaaaaaaaaaaaa9aaaa989aaaaaaaaaa9aaa9aaaaaaaaaaaaaa99aaaaaa9aaaaaa999aaaaaa99a998989466678899aaa9aaaaaaaaaaaaaaaaa7aaa7aa7777767a77a77767667766969a6a",
     "56666777687879887789999a899a8a986a8a8a99999a998989899a9a998a9ba88889799a898b9a9a89999899aaacabaa89998988a9ab8a998c8999989a9caaa87ba9ab9b7bacacab9b9cacaca9bcacab9a9a9bbc9a8cbc9cacadacacaca9aca98bacacacabac8cabaaac9bacacbca9ac9aacababac8c9c8c8babab9a8a99898743556566778887779899b9b9899bcbccddcdedededddcddcddeeddeeeefihi8ga",
     "67443333344457"},
    {"266778787889899988999aa98a9a9a9969899a999a9999888889999999999aa977888899789a88788a8889899a9bab998798868887a978778a77789999ab9ba979aaabbaabaaabba9aabababaaababaa9aabaaaa9aaaababababbbacabababba8aababbbabababbb9abbabbbabbbaaaaabaabbaa9baabbaaabaaaaaa9baa8a86566778889abaabbccabccccdddddcddfecefgccdfegfhifhgffffddaecdhhiah4",
     "4566667767796887788869887989898969898a998a8a8989887999998a9a9a98789989997a9a99898988899a998b9baa88a88999a9ab999989888aa998ababb989ab9abb9caaacbb9bbc9b9aaaac9bab9bbbabbc9aacbbab9babab9bb98babba7cbbbbbcacbdbacbabababbbacbbabaaabacbcab9bababac9bbb9baa9baa9a974555667687899788a9aacabbbbabcbbbbbdcbcdcccdb9cd7dbdbabdffcefff6f5",
     "36542333446"},
    {"79999999989997999999999a9a9a9a9959799999777977878877999977799999979777799799777779787999999999999787778867977875695756779899999999a9aaa99aaaaaaa9aaaaaaaaaaa9aaa9aaa99a9999aaaaaaaaaaa9aaaaaaaaa9aaa9aaa999aaaaa9a9aa9aa9aaaaaaa9aaaaaaaaaaaaaaa9aaaaaaa9a9a9aa9568877799999999999999999999999999aaaaaaaaaaaaaaaaaaaaaaa9aa5a8989",
     "8abbbcbbc6bca5cccccccddeddcdcdcf4a79bba967896767877888888987a9aab786788987aa87887a767998bbbabbb8b676666876a967667a656777a8b9d7egceeffggeffffffffefdeegfhehfhcedgchdheddeecdffefhehfefgcgfefgfghhffhhdeffdcgghefgffddfdghfhhhghehegfhffehfhfgffggehhffgfhfegggggc4455666777888899999aaababbbbbcccddcdceecddddecddeeedeeffdfdhhh9h7",
     "67764322336"},
};

// No check is made on the character, so anything outside '0'..'9' and 'a'..'i' gives a meaningless
// length; 'c', for example, gives 12.
uint8_t lengthOf(char c) { return c <= '9' ? uint8_t(c - '0') : uint8_t(c - 'a' + 10); }

template <typename Out>
void expand(std::string_view text, Out& out)
{
    // Copies only as many entries as both the text and the target hold, so a short text leaves the
    // remaining target entries untouched.
    for (size_t i = 0; i < text.size() && i < out.size(); ++i) out[i] = lengthOf(text[i]);
}

std::array<PredefinedSet, 5> buildSets()
{
    std::array<PredefinedSet, 5> sets{};
    for (int s = 0; s < 5; ++s) {
        expand(kSetTexts[s].first, sets[s].first);
        expand(kSetTexts[s].second, sets[s].second);
        // Unlike first and second, the distance table takes its size from its text, so every
        // character becomes an entry; entries of first and second beyond their text stay zero
        // because sets is value-initialised.
        sets[s].distance.resize(kSetTexts[s].distance.size());
        expand(kSetTexts[s].distance, sets[s].distance);
    }
    return sets;
}

}  // namespace

const PredefinedSet& predefinedSet(int set)
{
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time.
    static const std::array<PredefinedSet, 5> sets = buildSets();
    // Sets are numbered 1 to 5; no range check is made, so any other number indexes outside the
    // array.
    return sets[static_cast<size_t>(set - 1)];
}

uint64_t kraftSum(std::span<const uint8_t> lengths)
{
    uint64_t sum = 0;
    // A code of length len takes 2^(kMaxCodeLength - len) of the 2^kMaxCodeLength leaves; zero
    // lengths mean unused symbols and take none. Lengths {1, 2, 2} fill the space exactly.
    for (uint8_t len : lengths)
        if (len) sum += uint64_t{1} << (kMaxCodeLength - len);
    return sum;
}

bool canonicalCodes(std::span<const uint8_t> lengths, std::span<uint32_t> codes)
{
    // Over-full tables cannot be coded and are refused, while tables that leave code space unused
    // are still accepted.
    if (kraftSum(lengths) > (uint64_t{1} << kMaxCodeLength)) return false;
    uint32_t count[kMaxCodeLength + 2] = {};
    for (uint8_t len : lengths)
        if (len) ++count[len];
    uint32_t next[kMaxCodeLength + 2] = {};
    uint64_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        next[len] = static_cast<uint32_t>(code);
        // Each length's first code follows the last code of the shorter lengths, doubled. For
        // lengths {1, 2, 2}: next[1] = 0, code becomes (0 + 1) << 1 = 2, so next[2] = 2.
        code = (code + count[len]) << 1;
    }
    // Codes of one length are handed out in symbol order, so {1, 2, 2} gets 0, 2 and 3 (binary 0,
    // 10, 11); unused symbols get 0.
    for (size_t s = 0; s < lengths.size(); ++s) codes[s] = lengths[s] ? next[lengths[s]]++ : 0;
    return true;
}

}  // namespace torvik::m13
