// An interface reaches the card its id names whatever enumerations ran since its System listed,
// and no order of closes, of interfaces or of their System, leaves a listing a freed interface.
#include "LibLightController/LCSocketLink.h"
#include "LibLightController/LibLightController.h"
#include "driver_relay.h"
#include "producer_library.h"
#include "simulated_cards.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace interface_card_identity {

// In these tests -1004 is the answer when the listed path has no card any more, and -1007 when a
// card answers there but is not the one the id names.
const int32_t kInUse = -1004;
const int32_t kInvalidId = -1007;
// The value has its top bit set, so it is converted to the signed type in which the library's
// results are compared.
const int32_t kDriverVersionRefused = static_cast<int32_t>(0x80000009);

// Builds one entry of the simulator's "cards" command, path:location:4, with the version as a
// fourth field only when one is given. Entries are joined with a space, and their order is the
// driver's order.
std::string Spec(const SimulatedCard& card, const std::string& version = "") {
    return card.path + ":" + card.location + ":4" + (version.empty() ? "" : ":" + version);
}

const std::string kBothCards = Spec(kCardAt300) + " " + Spec(kCardAt100);

// The serial number the card behind the interface answers.
std::string SerialThrough(ProducerLibrary& producer, void* hIface) {
    char serial[64] = {};
    size_t nSize = sizeof serial;
    // A failed read yields the word "unread" rather than an empty string, so callers can tell it
    // from a card that answered.
    if (producer.GCReadPort(hIface, 0x144, serial, &nSize) != 0) return "unread";
    // A serial number that fills all 64 bytes has no terminator, so the length is limited to the
    // buffer.
    return std::string(serial, strnlen(serial, sizeof serial));
}

// The dashes on both sides make the match exact: "-SN1-" is not found in an id holding "-SN10-". A
// plain search for the serial would accept the longer one.
bool IdNames(const std::string& id, const std::string& serial) {
    return id.find("-" + serial + "-") != std::string::npos;
}

class ProducerInterfaceCards : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(producer.GCInitLib(), 0); }
    void TearDown() override { EXPECT_EQ(producer.GCCloseLib(), 0); }

    // An id that cannot be read is skipped, so the result may be shorter than the count. The tests
    // therefore check for two ids before they index the list.
    std::vector<std::string> Ids(void* hSystem) {
        std::vector<std::string> ids;
        uint32_t nCount = 0;
        producer.TLGetNumInterfaces(hSystem, &nCount);
        for (uint32_t i = 0; i < nCount; ++i) {
            char id[256] = {};
            size_t nSize = sizeof id;
            if (producer.TLGetInterfaceID(hSystem, i, id, &nSize) == 0) ids.push_back(id);
        }
        return ids;
    }

    // Members are built in this order and destroyed in reverse, so the simulated cards exist
    // before the library object and outlast it.
    SimulatedCards cards;
    ProducerLibrary producer;
};

// Ways the driver library's card entries are rewritten after a System listed both cards, and the
// cards present afterwards; the first card in the driver's order is the one at 300 before.
const struct SlotRewrite {
    const char* pWhat;
    // Replaces the simulator's whole card list; a card not named here is gone.
    std::string cardsAfter;
    enum { kOtherSystem, kOwnListing, kOwnListingKilledAfterEnumeration } how;
    // The expected result of the System's own listing, compared only for kOwnListing. The killed
    // listing merely has to fail, and kOtherSystem makes no listing of its own.
    int32_t nOwnListing;
} kRewrites[] = {
    {"another System lists without the card at 300", Spec(kCardAt100), SlotRewrite::kOtherSystem, 0},
    {"another System lists the cards in the other order", Spec(kCardAt100) + " " + Spec(kCardAt300),
     SlotRewrite::kOtherSystem, 0},
    {"the own listing is refused for the driver version", Spec(kCardAt100, "01010000") + " " + Spec(kCardAt300),
     SlotRewrite::kOwnListing, kDriverVersionRefused},
    {"the own listing fails after the enumeration", Spec(kCardAt100) + " " + Spec(kCardAt300),
     SlotRewrite::kOwnListingKilledAfterEnumeration, 0},
};

TEST_F(ProducerInterfaceCards, AnInterfaceOpensItsOwnCardOrFailsAfterAnyLaterEnumeration) {
    for (const SlotRewrite& rewrite : kRewrites) {
        // Each round starts from both cards again, because the round before left the simulator
        // with its rewritten list.
        cards.simulator.Command("cards " + kBothCards);
        void* hSystem = nullptr;
        ASSERT_FALSE(producer.OpenSystem(&hSystem).empty()) << rewrite.pWhat;
        const std::vector<std::string> ids = Ids(hSystem);
        ASSERT_EQ(ids.size(), 2u) << rewrite.pWhat;
        // The ids come in the order of the cards' locations, so the card at 100 is first although
        // the driver names the one at 300 first. An index into the driver's entries is therefore
        // not an index into this list.
        ASSERT_TRUE(IdNames(ids[0], kCardAt100.serial)) << ids[0];

        cards.simulator.Command("cards " + rewrite.cardsAfter);
        void* hOther = nullptr;
        uint8_t bChanged = 0;
        if (rewrite.how == SlotRewrite::kOtherSystem) {
            EXPECT_FALSE(producer.OpenSystem(&hOther).empty()) << rewrite.pWhat;
        } else if (rewrite.how == SlotRewrite::kOwnListing) {
            EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), rewrite.nOwnListing) << rewrite.pWhat;
        } else {
            // The relay sits between the library and the simulator and breaks off at the driver
            // version request. Killed() confirms that the listing failed at that point and not for
            // some other reason. The relay's scope ends with this branch, before the interfaces
            // are opened.
            DriverRelayInUse relay(cards.simulator.SocketPath());
            relay.KillAt(DriverRelay::Nth(LC_WIRE_CONTROL, LC_IOCTL_DRIVER_VERSION, 0));
            EXPECT_NE(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0) << rewrite.pWhat;
            EXPECT_TRUE(relay.Killed()) << rewrite.pWhat;
        }
        if (rewrite.how != SlotRewrite::kOtherSystem) {
            // A listing that fails must leave the System's earlier list in place, since the opens
            // below still use the ids read before it.
            ASSERT_EQ(Ids(hSystem), ids) << rewrite.pWhat;
        }

        for (const std::string& id : ids) {
            // Finds the id's card by its serial and looks for that card's path in the new list. In
            // the first rewrite only the card at 100 remains, so its id must open and the id of
            // the card at 300 must answer kInUse.
            const bool bPresent =
                rewrite.cardsAfter.find(IdNames(id, kCardAt100.serial) ? kCardAt100.path : kCardAt300.path) !=
                std::string::npos;
            void* hIface = nullptr;
            const int32_t nOpen = producer.TLOpenInterface(hSystem, id.c_str(), &hIface);
            if (bPresent) {
                EXPECT_EQ(nOpen, 0) << rewrite.pWhat << ": " << id << " is present";
                if (nOpen == 0) {
                    // A successful open is not proof enough: the entry could belong to the other
                    // card. Reading the serial through the interface shows which card was reached.
                    EXPECT_TRUE(IdNames(id, SerialThrough(producer, hIface))) << rewrite.pWhat << ": " << id;
                }
            } else {
                EXPECT_EQ(nOpen, kInUse) << rewrite.pWhat << ": " << id << " is gone";
                if (nOpen == 0) {
                    ADD_FAILURE() << "reached " << SerialThrough(producer, hIface);
                }
            }
            // Also closes an interface that should not have opened, so one failure does not carry
            // over into the next round.
            if (nOpen == 0) {
                EXPECT_EQ(producer.IFClose(hIface), 0);
            }
        }
        EXPECT_EQ(producer.TLClose(hSystem), 0);
        // Stays null in the rounds where the System lists for itself.
        if (hOther != nullptr) {
            EXPECT_EQ(producer.TLClose(hOther), 0);
        }
    }
}

// Another card answering at a listed card's path since the listing is not the card the id names.
TEST_F(ProducerInterfaceCards, AnotherCardAtTheListedPathIsNotOpenedForTheId) {
    void* hSystem = nullptr;
    ASSERT_FALSE(producer.OpenSystem(&hSystem).empty());
    const std::vector<std::string> ids = Ids(hSystem);
    ASSERT_EQ(ids.size(), 2u);
    // Chosen by serial number rather than by position, so this test does not depend on the order
    // of the list.
    const std::string& id300 = IdNames(ids[0], kCardAt300.serial) ? ids[0] : ids[1];
    void* hIface = nullptr;
    // The foreign serial comes first and the original second. The same id must open again once its
    // own card answers, without a new listing, so a refusal may not spoil the entry.
    for (const std::string& serial : {std::string("SN999"), kCardAt300.serial}) {
        // Writes the register at 0x144, the one SerialThrough reads. The path and the card list
        // stay the same, so only the serial can give the exchange away.
        cards.simulator.Command("set " + kCardAt300.path + " 144 " + TextField(serial));
        const int32_t nOpen = producer.TLOpenInterface(hSystem, id300.c_str(), &hIface);
        if (serial == kCardAt300.serial) {
            EXPECT_EQ(nOpen, 0) << serial;
            if (nOpen == 0) {
                EXPECT_EQ(SerialThrough(producer, hIface), serial);
                EXPECT_EQ(producer.IFClose(hIface), 0);
            }
        } else {
            EXPECT_EQ(nOpen, kInvalidId) << serial;
        }
    }
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// The card at the listed path tells its model and serial number again at the open: each must be
// the listed one as the list keeps it, 63 characters at most.
TEST_F(ProducerInterfaceCards, AnOpenComparesTheModelAndSerialAsTheListKeepsThem) {
    // With 64 characters the field is full and has no room for a terminator. The list keeps the
    // first 63, so a change in the last character goes unnoticed while one in the first is
    // refused.
    const std::string kFull(64, 'S');
    const struct {
        const char* pWhat;
        const char* pRegister;
        std::string listed;
        std::string atOpen;
        int32_t nOpen;
    } identities[] = {
        {"another model since the listing", "44", "LC-4000", "LC-9000", kInvalidId},
        {"a model filling its field, unchanged", "44", std::string(64, 'M'), std::string(64, 'M'), 0},
        {"a serial filling its field, unchanged", "144", kFull, kFull, 0},
        {"a serial changed past the kept characters only", "144", kFull, kFull.substr(0, 63) + "T", 0},
        {"a serial changed within the kept characters", "144", kFull, "T" + kFull.substr(1), kInvalidId},
    };
    for (const auto& identity : identities) {
        // Puts the card's own model and serial back, so a value set for the previous case does not
        // leak into this one.
        ConfigureCard(cards.simulator, kCardAt300, cards.description);
        const std::string set = "set " + kCardAt300.path + " " + identity.pRegister + " ";
        cards.simulator.Command(set + TextField(identity.listed));
        void* hSystem = nullptr;
        ASSERT_FALSE(producer.OpenSystem(&hSystem).empty()) << identity.pWhat;
        const std::vector<std::string> ids = Ids(hSystem);
        ASSERT_EQ(ids.size(), 2u) << identity.pWhat;
        // Listed in the order of the cards' locations: the card at 300 second.
        const std::string& id300 = ids[1];
        // The listing above kept the earlier text, so the change takes effect between listing and
        // open. Setting it sooner would put the new text into the list and leave nothing to
        // compare.
        cards.simulator.Command(set + TextField(identity.atOpen));
        void* hIface = nullptr;
        const int32_t nOpen = producer.TLOpenInterface(hSystem, id300.c_str(), &hIface);
        EXPECT_EQ(nOpen, identity.nOpen) << identity.pWhat << ": " << id300;
        if (nOpen == 0) {
            EXPECT_EQ(producer.IFClose(hIface), 0);
        }
        EXPECT_EQ(producer.TLClose(hSystem), 0) << identity.pWhat;
    }
}

// Cards whose model and serial numbers fill their fields: each card's id names it whole and opens
// that card, however long the id runs.
TEST_F(ProducerInterfaceCards, CardsWithLongIdentitiesHaveIdsOfTheirOwn) {
    // The third case gives both cards the same 40-character model and serials whose first 32
    // characters agree. The ids then differ only late in their text, so one cut short before the
    // serial's end would name both cards.
    const struct {
        const char* pWhat;
        std::string model;
        std::string serial300;
        std::string serial100;
    } identities[] = {
        {"serials filling their fields", "LC-4000", std::string(64, 'A'), std::string(64, 'B')},
        {"model and serials filling their fields", std::string(64, 'M'), std::string(64, 'A'), std::string(64, 'B')},
        {"serials alike in their first half", std::string(40, 'M'), std::string(32, 'S') + "300",
         std::string(32, 'S') + "100"},
    };
    for (const auto& identity : identities) {
        // Both cards are reset and given the same model, which leaves the serial numbers and
        // locations to tell them apart.
        for (const SimulatedCard& card : {kCardAt300, kCardAt100}) {
            ConfigureCard(cards.simulator, card, cards.description);
            cards.simulator.Command("set " + card.path + " 44 " + TextField(identity.model));
        }
        cards.simulator.Command("set " + kCardAt300.path + " 144 " + TextField(identity.serial300));
        cards.simulator.Command("set " + kCardAt100.path + " 144 " + TextField(identity.serial100));
        void* hSystem = nullptr;
        // Opening and listing are separate calls here, each with its own result, and the list is
        // empty of ids to check until the second has succeeded.
        ASSERT_EQ(producer.TLOpen(&hSystem), 0) << identity.pWhat;
        uint8_t bChanged = 0;
        ASSERT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0) << identity.pWhat;
        const std::vector<std::string> ids = Ids(hSystem);
        ASSERT_EQ(ids.size(), 2u) << identity.pWhat;
        EXPECT_NE(ids[0], ids[1]) << identity.pWhat;
        // Listed in the order of the cards' locations; the list keeps 63 characters of a text.
        const std::string serials[] = {identity.serial100.substr(0, 63), identity.serial300.substr(0, 63)};
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE(IdNames(ids[i], serials[i])) << identity.pWhat << ": " << ids[i];
            void* hIface = nullptr;
            const int32_t nOpen = producer.TLOpenInterface(hSystem, ids[i].c_str(), &hIface);
            EXPECT_EQ(nOpen, 0) << identity.pWhat << ": " << ids[i];
            if (nOpen == 0) {
                // The card answers with up to 64 characters while the id carries 63, so the answer
                // is cut to the same length first. The 35-character serials of the third case pass
                // through uncut.
                EXPECT_EQ(SerialThrough(producer, hIface).substr(0, 63), serials[i]) << identity.pWhat;
                EXPECT_EQ(producer.IFClose(hIface), 0);
            }
        }
        EXPECT_EQ(producer.TLClose(hSystem), 0) << identity.pWhat;
    }
}

// Cards renamed after the System listed them: the same card at another path, or the two cards
// trading paths. Before the System lists again its ids lead to the listed paths, where the card is
// gone or another answers; after it lists again each id reaches its own card at the new path.
TEST_F(ProducerInterfaceCards, ARenamedCardIsReachedAtItsNewPathOnlyAfterTheSystemListsAgain) {
    // The renamed cards keep location, serial and user text and change only the path. Since the
    // order follows the location, a new listing must produce the same ids in the same order.
    const SimulatedCard moved300 = {"/dev/nivra-lc7", kCardAt300.location, kCardAt300.serial, kCardAt300.user};
    const SimulatedCard swapped300 = {kCardAt100.path, kCardAt300.location, kCardAt300.serial, kCardAt300.user};
    const SimulatedCard swapped100 = {kCardAt300.path, kCardAt100.location, kCardAt100.serial, kCardAt100.user};
    const struct {
        const char* pWhat;
        std::vector<SimulatedCard> after;
        bool bListAgain;
        // The result expected when the id of the card at 300 is opened; the next field is the same
        // for the card at 100. They differ only where one card moved and the other stayed.
        int32_t nOpen300;
        int32_t nOpen100;
    } renames[] = {
        {"card 300 moved, not listed again", {moved300, kCardAt100}, false, kInUse, 0},
        {"card 300 moved, listed again", {moved300, kCardAt100}, true, 0, 0},
        {"cards traded paths, not listed again", {swapped300, swapped100}, false, kInvalidId, kInvalidId},
        {"cards traded paths, listed again", {swapped300, swapped100}, true, 0, 0},
    };
    for (const auto& rename : renames) {
        // Undoes the previous case, in which a path may have been given the other card's identity.
        for (const SimulatedCard& card : {kCardAt300, kCardAt100})
            ConfigureCard(cards.simulator, card, cards.description);
        cards.simulator.Command("cards " + kBothCards);
        void* hSystem = nullptr;
        ASSERT_FALSE(producer.OpenSystem(&hSystem).empty()) << rename.pWhat;
        const std::vector<std::string> ids = Ids(hSystem);
        ASSERT_EQ(ids.size(), 2u) << rename.pWhat;

        std::string after;
        for (const SimulatedCard& card : rename.after) {
            // Gives the new path the card's identity. After a trade without a new listing, the id
            // of the card at 300 still leads to its old path, where the serial of the card at 100
            // now answers, hence kInvalidId. A path that has left the list gives kInUse instead.
            ConfigureCard(cards.simulator, card, cards.description);
            after += (after.empty() ? "" : " ") + Spec(card);
        }
        cards.simulator.Command("cards " + after);
        if (rename.bListAgain) {
            uint8_t bChanged = 0;
            EXPECT_EQ(producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0) << rename.pWhat;
            // The ids do not change with the path, so a caller that stored one before the rename
            // can go on using it after the new listing.
            EXPECT_EQ(Ids(hSystem), ids) << rename.pWhat;
        }
        for (const std::string& id : ids) {
            const bool b300 = IdNames(id, kCardAt300.serial);
            void* hIface = nullptr;
            const int32_t nOpen = producer.TLOpenInterface(hSystem, id.c_str(), &hIface);
            EXPECT_EQ(nOpen, b300 ? rename.nOpen300 : rename.nOpen100) << rename.pWhat << ": " << id;
            if (nOpen == 0) {
                EXPECT_TRUE(IdNames(id, SerialThrough(producer, hIface))) << rename.pWhat << ": " << id;
                EXPECT_EQ(producer.IFClose(hIface), 0);
            }
        }
        EXPECT_EQ(producer.TLClose(hSystem), 0) << rename.pWhat;
    }
}

// One thread opens, reads and closes one System's interfaces while another lists through a second
// System and the cards come and go: every open reaches its own card or fails.
TEST_F(ProducerInterfaceCards, OpensWhileAnotherSystemListsChangingCardsReachOnlyTheirOwnCard) {
    void* hSystem = nullptr;
    ASSERT_FALSE(producer.OpenSystem(&hSystem).empty());
    const std::vector<std::string> ids = Ids(hSystem);
    ASSERT_EQ(ids.size(), 2u);
    void* hOther = nullptr;
    // This System is opened without a check of its list, as the second thread does the listing
    // through it.
    ASSERT_EQ(producer.TLOpen(&hOther), 0);
    std::atomic<bool> bDone{false};
    std::thread lister([&] {
        // The sets rotate through one card, both in reversed order, the other card, and both as at
        // the start. A listed card's place in the driver's entries therefore changes or vanishes
        // between one listing and the next.
        const std::string sets[] = {Spec(kCardAt100), Spec(kCardAt100) + " " + Spec(kCardAt300), Spec(kCardAt300),
                                    kBothCards};
        for (int i = 0; !bDone; ++i) {
            cards.simulator.Command("cards " + sets[i % 4]);
            uint8_t bChanged = 0;
            producer.TLUpdateInterfaceList(hOther, &bChanged, 1000);
        }
    });
    int nOpened = 0;
    std::vector<std::string> wrong;
    for (int nRound = 0; nRound < 150; ++nRound) {
        for (const std::string& id : ids) {
            void* hIface = nullptr;
            // Either card may be absent at this moment, so a failed open is an accepted outcome
            // and is not counted.
            if (producer.TLOpenInterface(hSystem, id.c_str(), &hIface) != 0) continue;
            ++nOpened;
            const std::string serial = SerialThrough(producer, hIface);
            // The card can leave between the open and the read, so "unread" is not held against
            // the open. What counts is a serial that belongs to a different card.
            if (serial != "unread" && !IdNames(id, serial)) wrong.push_back(id + " reached " + serial);
            EXPECT_EQ(producer.IFClose(hIface), 0);
        }
    }
    bDone = true;
    lister.join();
    // If no open had succeeded, the empty list of wrong cards would prove nothing.
    EXPECT_GT(nOpened, 0);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << nOpened << " opens, first: " << wrong.front();
    // The lister uses this System, so it is closed only after that thread has been joined.
    EXPECT_EQ(producer.TLClose(hOther), 0);
    EXPECT_EQ(producer.TLClose(hSystem), 0);
}

// Eight threads list, open, read and close interfaces of the current System while a ninth replaces
// it and closes the old one under them: every call answers, and none touches a freed interface
// (the sanitizer builds stop at any such touch).
TEST_F(ProducerInterfaceCards, ASystemClosedUnderItsOwnThreadsListingAndClosingFreesNothingInUse) {
    void* hFirst = nullptr;
    ASSERT_FALSE(producer.OpenSystem(&hFirst).empty());
    // The workers read the current System from here while the main thread swaps it, so the handle
    // itself has to be atomic.
    std::atomic<void*> hCurrent{hFirst};
    std::atomic<bool> bDone{false};
    std::atomic<int> nOpened{0};
    std::mutex unexpectedLock;
    std::set<std::string> unexpected;
    // Returns without locking when the result is one of the allowed ones. Others go into a set as
    // call name and code, so a result repeated by many threads is reported once.
    const auto expectOneOf = [&](const char* pCall, int32_t nRet, std::initializer_list<int32_t> allowed) {
        for (int32_t nAllowed : allowed)
            if (nRet == nAllowed) return;
        std::lock_guard<std::mutex> guard(unexpectedLock);
        unexpected.insert(std::string(pCall) + " " + std::to_string(nRet));
    };
    std::vector<std::thread> workers;
    for (int nWorker = 0; nWorker < 8; ++nWorker) {
        workers.emplace_back([&, nWorker] {
            while (!bDone) {
                // The handle is loaded once and used for the whole pass. The System may be closed
                // between any two calls below, which is why kInvalidHandle is an accepted answer
                // at each step that is checked.
                void* hSystem = hCurrent.load();
                uint8_t bChanged = 0;
                expectOneOf("list", producer.TLUpdateInterfaceList(hSystem, &bChanged, 1000), {0, kInvalidHandle});
                char id[128] = {};
                size_t nSize = sizeof id;
                // Even workers take the first id and odd ones the second, so four threads contend
                // for each card. Without an id there is nothing to open, and the pass starts over
                // with the handle current by then.
                if (producer.TLGetInterfaceID(hSystem, static_cast<uint32_t>(nWorker % 2), id, &nSize) != 0) continue;
                void* hIface = nullptr;
                const int32_t nOpen = producer.TLOpenInterface(hSystem, id, &hIface);
                expectOneOf("open", nOpen, {0, kInUse, kInvalidId, kInvalidHandle});
                if (nOpen != 0) continue;
                ++nOpened;
                uint32_t nValue = 0;
                nSize = sizeof nValue;
                // The interface was open a moment ago, but its System may have been closed since,
                // so both the read and the close may find the handle no longer valid.
                expectOneOf("read", producer.GCReadPort(hIface, 0x4000, &nValue, &nSize), {0, kInvalidHandle});
                expectOneOf("close", producer.IFClose(hIface), {0, kInvalidHandle});
            }
        });
    }
    for (int nRound = 0; nRound < 40; ++nRound) {
        void* hNext = nullptr;
        ASSERT_FALSE(producer.OpenSystem(&hNext).empty());
        // The next System is in place before the old one is closed, so the workers do not run out
        // of a System to load. Those that loaded the old handle earlier go on using it.
        void* hOld = hCurrent.exchange(hNext);
        // The pause lets the workers get into calls on either System, so that the close lands
        // among them.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(producer.TLClose(hOld), 0);
    }
    bDone = true;
    // After the join nobody else touches the set of unexpected results, so it is read below
    // without the lock. The last System is closed once no worker can use it.
    for (std::thread& worker : workers) worker.join();
    EXPECT_GT(nOpened.load(), 0);
    EXPECT_TRUE(unexpected.empty()) << *unexpected.begin();
    EXPECT_EQ(producer.TLClose(hCurrent.load()), 0);
}

}  // namespace interface_card_identity
