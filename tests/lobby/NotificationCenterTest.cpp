#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NotificationTestSupport.h"

namespace {

using lobbytest::CRecorder;
using lobbytest::DrainCenter;
using lobbytest::Received;

CUINotificationCenter* Center() {
    return CUINotificationCenter::getInstance();
}

void Post(const char* pszName, int nType, LONGLONG lValue = 0, const std::string& strData = {}) {
    Center()->postNotification(pszName, CUINotificationBuffer::create(nType, lValue, strData.data(),
                                                                      static_cast<DWORD>(strData.size())));
}

// A plain object that counts its own destruction, posted where a buffer usually goes.
class CCounted : public engine::Ref {
public:
    explicit CCounted(int* pnDestroyed) : m_pnDestroyed(pnDestroyed) {}

protected:
    ~CCounted() override { ++*m_pnDestroyed; }

private:
    int* m_pnDestroyed;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainCenter();
        m_nLiveBefore = CUINotificationBuffer::getLiveCount();
    }
    void TearDown() override {
        DrainCenter();
        EXPECT_EQ(CUINotificationBuffer::getLiveCount(), m_nLiveBefore) << "a buffer was not freed";
    }
    int m_nLiveBefore = 0;
};

TEST_F(NotificationCenterTest, DeliversOnTheTickInPostingOrder) {
    CRecorder room("room");
    room.listen(UI_NOTI_GAME_ROOM);
    Post(UI_NOTI_GAME_ROOM, GAME_ROOM_TABLE_CONFIG, 77);
    Post(UI_NOTI_GAME_ROOM, GAME_ROOM_TABLE_UPDATE, 3);
    Center()->postNotification(UI_NOTI_GAME_ROOM);  // no object
    Post(UI_NOTI_GAME_ROOM, GAME_ROOM_LOGON_FAILURE, 5, "密码错误");
    EXPECT_TRUE(room.log().empty());  // nothing before the tick
    EXPECT_EQ(Center()->getPendingCount(), 4u);

    Center()->tick(0.025f);
    ASSERT_EQ(room.log().size(), 4u);
    EXPECT_EQ(room.log()[0].nType, GAME_ROOM_TABLE_CONFIG);
    EXPECT_EQ(room.log()[0].lValue, 77);
    EXPECT_EQ(room.log()[1].nType, GAME_ROOM_TABLE_UPDATE);
    EXPECT_EQ(room.log()[1].lValue, 3);
    EXPECT_EQ(room.log()[2].pObject, nullptr);
    EXPECT_EQ(room.log()[3].strData, "密码错误");
    EXPECT_EQ(Center()->getPendingCount(), 0u);
}

TEST_F(NotificationCenterTest, BufferCopiesDataOnlyWhenDataAndSizeAreGiven) {
    std::string source = "voice.mp3";
    CUINotificationBuffer* pBuffer = CUINotificationBuffer::create(GAME_SINK_VOICE_READY, -9, source.data(),
                                                                   static_cast<DWORD>(source.size()));
    source[0] = 'X';
    EXPECT_EQ(pBuffer->getType(), GAME_SINK_VOICE_READY);
    EXPECT_EQ(pBuffer->getValue(), -9);
    ASSERT_EQ(pBuffer->getSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pBuffer->getData()), 9), "voice.mp3");
    EXPECT_NE(pBuffer->getData(), reinterpret_cast<const BYTE*>(source.data()));
    pBuffer->release();

    for (auto [pData, dwSize] : {std::pair<const void*, DWORD>{"abc", 0}, {nullptr, 5}, {nullptr, 0}}) {
        CUINotificationBuffer* pEmpty = CUINotificationBuffer::create(1, 0, pData, dwSize);
        EXPECT_EQ(pEmpty->getData(), nullptr);
        EXPECT_EQ(pEmpty->getSize(), 0u);
        pEmpty->release();
    }
}

TEST_F(NotificationCenterTest, OnlyTheFirstMatchingObserverIsCalled) {
    std::vector<Received> log;
    CRecorder first("first", &log);
    CRecorder second("second", &log);
    CRecorder other("other", &log);
    first.listen(UI_NOTI_LOGON_MSG);
    second.listen(UI_NOTI_LOGON_MSG);
    other.listen(UI_NOTI_CONNECT_MSG);

    Post(UI_NOTI_LOGON_MSG, LOGON_MSG_SUCCESS);
    Post(UI_NOTI_CONNECT_MSG, CONNECT_MSG_CONNECTED);
    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].strObserver, "first");
    EXPECT_EQ(log[1].strObserver, "other");

    // With the first one gone, the next registered one takes over.
    Center()->removeObserver(&first, UI_NOTI_LOGON_MSG);
    Post(UI_NOTI_LOGON_MSG, LOGON_MSG_FAILURE);
    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].strObserver, "second");
}

TEST_F(NotificationCenterTest, ObjectFilterMatchesItsObjectOrAnyWhenEitherIsNone) {
    int nDestroyed = 0;
    auto* pMine = new CCounted(&nDestroyed);
    auto* pOther = new CCounted(&nDestroyed);
    engine::RefPtr<CCounted> keepMine(pMine);  // the filter must outlive the test's posts

    std::vector<Received> log;
    CRecorder filtered("filtered", &log);
    CRecorder open("open", &log);
    filtered.listen("custom", pMine);
    open.listen("custom");

    Center()->postNotification("custom", pOther);  // not the filter: passes to the open observer
    Center()->postNotification("custom", pMine);   // the filter's own object
    Center()->postNotification("custom");          // no object: the filtered one matches first
    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].strObserver, "open");
    EXPECT_EQ(log[0].pObject, pOther);
    EXPECT_EQ(log[1].strObserver, "filtered");
    EXPECT_EQ(log[2].strObserver, "filtered");
    // Both posted objects were adopted by their receivers and released; the filter's lives on.
    EXPECT_EQ(nDestroyed, 1);
    EXPECT_EQ(pMine->getReferenceCount(), 1u);
}

TEST_F(NotificationCenterTest, RegistrationIsUniquePerTargetNameAndFilter) {
    int nDestroyed = 0;
    engine::RefPtr<CCounted> filter(new CCounted(&nDestroyed));
    filter->release();  // held by the RefPtr alone

    const std::size_t before = Center()->getObserverCount();
    CRecorder recorder("r");
    recorder.listen(UI_NOTI_SAFETY);
    recorder.listen(UI_NOTI_SAFETY);
    EXPECT_EQ(Center()->getObserverCount(), before + 1);
    recorder.listen(UI_NOTI_SAFETY, filter.get());
    recorder.listen(UI_NOTI_LOGON_MSG);
    EXPECT_EQ(Center()->getObserverCount(), before + 3);

    Post(UI_NOTI_SAFETY, SAFETY_LOGON_VALIDATE, 17);
    Center()->tick(0.025f);
    EXPECT_EQ(recorder.log().size(), 1u);  // one call even with two matching registrations

    EXPECT_EQ(Center()->removeAllObservers(&recorder), 3);
    EXPECT_EQ(Center()->getObserverCount(), before);
}

TEST_F(NotificationCenterTest, UnclaimedNotificationsAreDroppedWithTheirBuffers) {
    int nDestroyed = 0;
    Center()->postNotification("nobody-listens", new CCounted(&nDestroyed));
    Post("nobody-listens", 1, 2, "data");
    EXPECT_EQ(CUINotificationBuffer::getLiveCount(), m_nLiveBefore + 1);
    Center()->tick(0.025f);
    EXPECT_EQ(nDestroyed, 1);
    EXPECT_EQ(CUINotificationBuffer::getLiveCount(), m_nLiveBefore);

    // Posted before its observer registered and dispatched after: delivered.
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_SCROLL_NOTICE, 0, "hello");
    CRecorder late("late");
    late.listen(UI_NOTI_UPDATE_LOBBY_MISSION);
    Center()->tick(0.025f);
    ASSERT_EQ(late.log().size(), 1u);
    EXPECT_EQ(late.log()[0].strData, "hello");

    // Dispatched before its observer registered: lost for good.
    Post(UI_NOTI_HK5C_GAME_MSG, 100);
    Center()->tick(0.025f);
    CRecorder later("later");
    later.listen(UI_NOTI_HK5C_GAME_MSG);
    Center()->tick(0.025f);
    EXPECT_TRUE(later.log().empty());
}

TEST_F(NotificationCenterTest, AnObserverRemovedDuringADispatchIsNotCalledAgain) {
    std::vector<Received> log;
    auto pVictim = std::make_unique<CRecorder>("victim", &log);
    CRecorder fallback("fallback", &log);
    CRecorder killer("killer", &log);
    pVictim->listen(UI_NOTI_PHZ_GAME_MSG);
    fallback.listen(UI_NOTI_PHZ_GAME_MSG);
    killer.listen(UI_NOTI_GAME_SINK_UPDATE);
    // Leaving the game destroys the table view, whose destructor unregisters it.
    killer.m_OnReceive = [&](const Received&) { pVictim.reset(); };

    Post(UI_NOTI_PHZ_GAME_MSG, 1);
    Post(UI_NOTI_GAME_SINK_UPDATE, GAME_SINK_KERNEL_CLOSED);
    Post(UI_NOTI_PHZ_GAME_MSG, 2);
    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].strObserver, "victim");
    EXPECT_EQ(log[1].strObserver, "killer");
    // The snapshot still lists the victim, but it is skipped for the next in line.
    EXPECT_EQ(log[2].strObserver, "fallback");
    EXPECT_EQ(log[2].nType, 2);
}

TEST_F(NotificationCenterTest, ChangesDuringADispatchTakeEffectOnTheNextTick) {
    std::vector<Received> log;
    CRecorder first("first", &log);
    CRecorder added("added", &log);
    first.listen(UI_NOTI_CONNECT_MSG);
    first.m_OnReceive = [&](const Received& r) {
        if (r.nType != CONNECT_MSG_CONNECTED) return;
        added.listen(UI_NOTI_LOGON_MSG);
        Post(UI_NOTI_LOGON_MSG, LOGON_MSG_SUCCESS);  // posted during the dispatch
    };
    Post(UI_NOTI_CONNECT_MSG, CONNECT_MSG_CONNECTED);
    Post(UI_NOTI_LOGON_MSG, LOGON_MSG_UPDATE_REQUIRED);  // already queued: the new observer is not yet in
    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Center()->getPendingCount(), 1u);

    Center()->tick(0.025f);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].strObserver, "added");
    EXPECT_EQ(log[1].nType, LOGON_MSG_SUCCESS);
}

TEST_F(NotificationCenterTest, AdoptReleasesAnObjectThatIsNotABuffer) {
    int nDestroyed = 0;
    auto owner = CUINotificationBuffer::adopt(new CCounted(&nDestroyed));
    EXPECT_FALSE(owner);
    EXPECT_EQ(nDestroyed, 1);
    EXPECT_FALSE(CUINotificationBuffer::adopt(nullptr));

    CUINotificationBuffer* pBuffer = CUINotificationBuffer::create(3);
    {
        auto held = CUINotificationBuffer::adopt(pBuffer);
        EXPECT_EQ(held.get(), pBuffer);
        EXPECT_EQ(held->getReferenceCount(), 1u);
    }
    EXPECT_EQ(CUINotificationBuffer::getLiveCount(), m_nLiveBefore);
}

TEST_F(NotificationCenterTest, DestroyingTheCenterReleasesWhatIsQueued) {
    int nDestroyed = 0;
    Center()->postNotification("x", new CCounted(&nDestroyed));
    Post("x", 1);
    CUINotificationCenter::destroyInstance();
    EXPECT_EQ(nDestroyed, 1);
    EXPECT_EQ(CUINotificationBuffer::getLiveCount(), m_nLiveBefore);
    CUINotificationCenter* pNew = Center();
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->getPendingCount(), 0u);
    EXPECT_EQ(pNew->getObserverCount(), 0u);
}

}  // namespace
