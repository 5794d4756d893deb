#pragma once
// Commissioning a line: modules that all leave the factory at one address and one setting
// are connected one after another, and each is given the next free address and the
// set-up the line is to have, then verified, with no click per module. Pure: the plan
// says what to do next, the caller does it on the port and says what came of it.
//
// For each module:
//   resume   once, at the start: a module a cut run sent its frame and never verified
//            (a row "sent" in the list) is read where that frame put it; found alone,
//            it is verified at once and its row completed;
//   wait     a read at the factory setting, then one at the setting the last module
//            was found at, then (after kSearchAfter quiet rounds) the whole search,
//            kRound apart, until a module answers;
//   look     the line check (LineCheck) at the setting it answered: the frame carries no
//            address and every module that hears it takes it, so it goes out only to a
//            module that answers alone; anything else stops the run, nothing sent;
//   send     the configuration frame with the next free address, once a read there at
//            the new settings has shown nobody answers at it already, then a row "sent"
//            for it is on disk (the journal: a run cut from here on leaves the address
//            taken), and last a read of the module where it answers, nothing between it
//            and the frame: a damaged reply there (two modules answering together) or
//            an answer unlike the module's stops the run, the row withdrawn, nothing sent;
//   verify   after kSettle, where the configuration check looks (ConfigProbes), the
//            first answer being the read of its values; else once at the old setting;
//            damaged replies at the new address are two modules that took it: listed
//            failed as such, and the run stops;
//   record   one row, verified or failed: a module that did not verify is never done;
//   remove   until the module stops answering where it was left (kGoneRounds quiet
//            looks); a module answering at the factory setting meanwhile, while the
//            last one still answers too, is a second one on the line: the run stops,
//            nothing sent. A module that answered
//            nowhere after its frame is gone already: the next one is waited for.

#include "line/CommissionList.h"
#include "line/ConfigProbes.h"
#include "line/LineCheck.h"
#include "modbus/Phrase.h"
#include "module/ModuleSearch.h"
#include "serial/Endpoint.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class CommissionPlan {
public:
    using Micros = std::chrono::microseconds;
    static constexpr const char* kContext = "CommissionPlan";

    // Between two rounds of looks while waiting for a module, or for it to go.
    static constexpr Micros kRound{300000};
    // Quiet rounds before the whole search is run (about ten seconds of looks).
    static constexpr int kSearchAfter = 20;
    // As the configuration check: the module restarts with its new set-up.
    static constexpr Micros kSettle{500000};
    // Quiet looks in a row that tell a module is gone.
    static constexpr int kGoneRounds = 2;

    struct Target {
        std::uint8_t first = 1;
        std::size_t count = 0; // verified modules to do in this run; 0: until stopped
        ConfigProbes::PortSetup m1, m2;
        int type = 0; // KtqModule::Type, listed as given: a module does not tell its type
    };

    enum class Phase { Waiting, Checking, Sending, Verifying, Removing, Stopped };
    enum class End {
        Done,     // the count is reached
        Several,  // more than one module on the line: nothing sent, or two took one address
        Full,     // no free address left
    };

    struct Step {
        enum class Kind {
            Look,   // read `probes` in order, up to the first answer: Looked(), saying whether
                    // a reply was damaged
            Search, // the search with `search`, up to the first module: Looked()
            Sweep,  // the line check at probes[0]'s setting (LineCheck::Sweep): Swept()
            Send,   // write `frame` at probes[0]'s setting, wait until it is on the wire: Sent()
            Pause,  // wait `span`, then ask again
            Record, // `row` goes into the list, synced: Recorded() (a "sent" row before
                    // the frame, its verdict after)
            Stop,   // over: `end`
        };
        Kind kind = Kind::Pause;
        std::vector<ModuleSearch::Probe> probes;
        ModuleSearch::Options search;
        std::vector<std::uint8_t> frame;
        Micros span{0};
        CommissionList::Row row;
        End end = End::Done;
    };

    // `list` holds the rows so far (a continued list) and takes the new ones; it
    // outlives the plan.
    CommissionPlan(const Target& target, const CommissionList& list);

    Step Next();
    // `damaged`: some reply failed its check (two modules answering at once, or noise).
    void Looked(const std::optional<ModuleSearch::Found>& found, bool damaged = false);
    void Swept(const ModuleSearch& sweep);
    void Sent();
    void Recorded();

    Phase GetPhase() const { return m_phase; }
    // What the technician reads now (a step's news, a prompt, why the run stopped).
    const Phrase& Status() const { return m_status; }
    // Rows verified in this run.
    std::size_t Done() const { return m_done; }
    // The module the run is busy with: where it was found, and the address it is given.
    const std::optional<ModuleSearch::Probe>& Candidate() const { return m_candidate; }
    std::uint8_t NewAddress() const { return m_newAddress; }

    static ModuleSearch::Probe Factory();
    // Why a run cannot be had through this endpoint with this set-up, said before anything
    // is sent: a Modbus TCP gateway passes no configuration frame, and behind an RTU over
    // TCP gateway a module moved off the gateway's settings could never be verified.
    static std::optional<Phrase> Refused(const Endpoint& port, const ConfigProbes::PortSetup& m1,
                                         const ConfigProbes::PortSetup& m2);
    // "9600 Even, 地址 1".
    static Phrase Where(const ModuleSearch::Probe& at);
    // A row of an earlier run left "sent": "地址 N: 已发送, 未验证".
    static Phrase Unverified(std::uint8_t address);
    // Said before a run whose set-up moves a port to ASCII: on that side the PC reads the
    // module no more after its frame. Nothing when neither port goes to ASCII.
    static std::optional<Phrase> AsciiWarning(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2);

private:
    enum class Ask { None, Resume, Factory, Last, Search, Taken, Final, Verify, Old, Watch, Arrival, Confirm };
    Step Waiting();
    // The next free address and where it will be verified; false when none is left.
    bool ChooseAddress();
    // The address the next module would get: one above the highest listed, else the
    // lowest free one from the target's first.
    std::optional<std::uint8_t> FreeAddress() const;
    Phrase NoneFree() const;
    CommissionList::Row MakeRow(CommissionList::Verdict verdict) const;
    void TwoModules();
    Step Stop(End end, Phrase why);
    void Record(CommissionList::Verdict verdict, Phrase note, const std::optional<ModuleSearch::Found>& found);
    std::vector<ModuleSearch::Probe> Arrivals() const;

    Target m_target;
    const CommissionList& m_list;
    Phase m_phase = Phase::Waiting;
    Ask m_asked = Ask::None;
    int m_stage = 0;       // within a round of looks
    int m_quietRounds = 0; // waiting: rounds that found nothing
    int m_goneRounds = 0;  // removing: quiet looks in a row
    bool m_stillThere = false;
    std::optional<ModuleSearch::Probe> m_last;      // where the last module was found
    std::optional<ModuleSearch::Probe> m_candidate; // where this one was found
    bool m_candidateException = false;              // it answered with an exception
    std::uint8_t m_newAddress = 0;
    std::vector<ModuleSearch::Probe> m_verify; // where the configuration check looks
    std::vector<ModuleSearch::Probe> m_watch;  // where the module was left
    std::set<std::uint8_t> m_seen;             // addresses other modules answered at
    std::optional<ModuleSearch::Probe> m_arrived; // a newcomer while the last one answered
    std::optional<CommissionList::Row> m_row;  // waiting to be recorded
    std::vector<CommissionList::Row> m_resume; // rows "sent" of a cut run, still to be read
    std::optional<CommissionList::Row> m_resumed; // the one being read
    bool m_resumeRead = false;                    // the list's "sent" rows taken
    std::optional<End> m_end;
    std::size_t m_done = 0;
    Phrase m_status;
};
