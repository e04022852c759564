/*
 * Builds the window's display strings from the replay's records and the story. Most functions take
 * a narrow text, often from a shared helper, and pass it through Wide, which does the decoding.
 * The line builders at the end join only the parts that are known, so a missing fact leaves no
 * empty label or stray separator. Nothing is stored between calls.
 */
#include "DetailsText.h"

#include <cstring>

#include "Glance.h"
#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "base/Unicode.h"

std::wstring Wide(const char* bytes)
{
    if (bytes == nullptr)
        return std::wstring();
    std::u16string text = TextToUtf16(bytes);
    // Copies unit by unit, which is right where wchar_t has 16 bits, as on Windows: a surrogate
    // pair stays a pair.
    return std::wstring(text.begin(), text.end());
}

std::wstring Wide(const std::string& bytes)
{
    // The size is passed along, so the text does not depend on a terminating null.
    std::u16string text = TextToUtf16(bytes.data(), bytes.size());
    return std::wstring(text.begin(), text.end());
}

std::wstring GameTimeText(uint32_t timeMs)
{
    return Wide(GameTime(timeMs));
}

std::wstring ResultText(GameResult result)
{
    switch (result) {
    case GameResult::Win: return L"Win";
    case GameResult::Loss: return L"Loss";
    case GameResult::Draw: return L"Draw";
    case GameResult::Left: return L"Left";
    // Unknown shares the return below with any value outside the enum.
    case GameResult::Unknown: break;
    }
    return L"Unknown";
}

std::wstring ChannelText(const Replay& replay, const ChatMessage& message)
{
    // A private message whose recipient is not found falls through, to be named by its slot
    // instead.
    if (message.channel == ChatChannel::Private) {
        if (const char* to = ChatRecipient(replay, message.to))
            return L"Private (to " + Wide(to) + L")";
    }
    std::wstring text = Wide(ChannelWords(message.channel));
    // The story keeps the slot's index; the lobby counts its slots from 1.
    if (message.channel == ChatChannel::Private)
        text += L" (slot " + std::to_wstring(message.to + 1) + L")";
    return text;
}

std::wstring PlayerName(const Replay& replay, uint32_t playerId)
{
    const PlayerRecord* player = FindPlayer(&replay, playerId);
    // A record without a name is shown by its number too.
    if (player == nullptr || player->name == nullptr)
        return L"Player " + std::to_wstring(playerId);
    return Wide(player->name);
}

std::wstring VerbText(const char* verb)
{
    std::wstring text = Wide(verb);
    // Only a to z are changed, by plain arithmetic, so the locale plays no part: 't' is 116 - 97 +
    // 65 = 84, 'T'.
    if (!text.empty() && text[0] >= L'a' && text[0] <= L'z')
        text[0] = static_cast<wchar_t>(text[0] - L'a' + L'A');
    return text;
}

std::wstring ObjectText(const std::string& name, const char* code)
{
    // The swapped arguments select the other global overload, which takes the code first; this
    // function does not call itself.
    return Wide(::ObjectText(code, name));
}

std::wstring TeamText(const PlayerRecord* player)
{
    if (ObservesGame(player))
        return L"-";
    return std::to_wstring(player->team + 1);
}

std::wstring ResultLineText(const Replay& replay, const GameStory& story)
{
    return Wide(ResultLine(replay, story));
}

std::wstring SettingsText(const GameSettings& settings)
{
    std::wstring text;
    // Puts "; " before every part but the first, so a speed of Fast with locked teams gives "Speed
    // Fast; teams locked".
    auto add = [&text](const std::wstring& part) {
        if (!part.empty())
            text += (text.empty() ? L"" : L"; ") + part;
    };
    if (!settings.speed.empty())
        add(L"Speed " + Wide(settings.speed));
    if (!settings.visibility.empty())
        add(L"visibility " + Wide(settings.visibility));
    if (!settings.observers.empty())
        add(L"observers " + Wide(settings.observers));
    std::wstring flags;
    for (auto flag : {std::make_pair(settings.lockTeams, L"teams locked"),
                      std::make_pair(settings.teamsTogether, L"teams together"),
                      std::make_pair(settings.sharedControl, L"shared control"),
                      std::make_pair(settings.randomRaces, L"random races"),
                      std::make_pair(settings.randomHero, L"random hero")}) {
        // The wstring is needed for the +, as two plain pointers cannot be added.
        if (flag.first)
            flags += (flags.empty() ? L"" : L", ") + std::wstring(flag.second);
    }
    add(flags);
    if (!settings.host.empty())
        add(L"host " + Wide(settings.host));
    if (!settings.saver.empty())
        add(L"saved by " + Wide(settings.saver));
    return text;
}

std::wstring MatchText(const Replay& replay)
{
    const GameFacts& facts = replay.facts;
    std::wstring text;
    // Without a team shape the matchup is left out as well, and the line starts at the platform.
    if (!facts.teamShape.empty()) {
        text = Wide(facts.teamShape);
        if (facts.vsComputer)
            text += L" against computers";
        text += L", " + Wide(facts.matchup) + L" on ";
    } else {
        text = L"Played on ";
    }
    text += Wide(facts.platform);
    if (replay.hasRandomSeed)
        text += L"; seed " + std::to_wstring(replay.randomSeed);
    return text;
}

std::wstring IdentityText(const Replay& replay)
{
    const GameFacts& facts = replay.facts;
    std::wstring text = L"Game id " + Wide(facts.gameId);
    if (!facts.mapSha1.empty())
        text += L"; map SHA-1 " + Wide(facts.mapSha1);
    if (!facts.mapChecksum.empty())
        text += L"; map checksum " + Wide(facts.mapChecksum);
    return text;
}

std::wstring StartSpotText(const PlayerRecord* player)
{
    // The slot is read only when hasSlot is set, so slot 0 shows as "1" and not as missing.
    return player->hasSlot ? std::to_wstring(player->slot + 1) : std::wstring();
}
