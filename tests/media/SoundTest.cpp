// Sound against the generated resources and SDL's dummy audio driver: the effect tables of both
// games and both voices, the generated speech and music themselves, the music switches, the effect
// map and mute, and the volumes in the user-default store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "media/Sound.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/media/Mp3Frames.h"

namespace {

using engine::AudioEngine;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        m_strDir = devicetest::UseScratchWritableDir("media-sound");
        engine::FileUtils::getInstance()->setSearchPaths({TARNWICK_RES_DIR});
        Sound::freeInstance();
    }
    void TearDown() override {
        Sound::freeInstance();
        engine::UserDefault::destroyInstance();
        std::filesystem::remove_all(m_strDir);
    }
    static engine::UserDefault* Store() { return engine::UserDefault::getInstance(); }
    std::string m_strDir;
};

TEST_F(SoundTest, EffectNumbersNameTheirFilesByGameAndVoice) {
    struct PhzCase {
        int nEffect;
        const char* pszPath;
    } phz[] = {{1, "sounds/phz/1.mp3"},
               {10, "sounds/phz/10.mp3"},
               {11, "sounds/phz/11.mp3"},
               {20, "sounds/phz/20.mp3"},
               {21, "sounds/phz/chi.mp3"},
               {22, "sounds/phz/bi.mp3"},
               {23, "sounds/phz/peng.mp3"},
               {24, "sounds/phz/wei.mp3"},
               {25, "sounds/phz/pao.mp3"},
               {26, "sounds/phz/chongpao.mp3"},
               {27, "sounds/phz/ti.mp3"},
               {28, "sounds/phz/hu.mp3"},
               {29, "sounds/phz/huangzhuang.mp3"},
               {30, "sounds/phz/fapai.mp3"},
               {0, ""},
               {31, ""},
               {-1, ""}};
    for (const PhzCase& c : phz)
        EXPECT_EQ(Sound::getEffect(static_cast<EFFECT_PHZ>(c.nEffect)), c.pszPath) << c.nEffect;

    struct PengCase {
        int nEffect, nFolder;
        const char* pszPath;
    } peng[] = {{1, 0, "sounds/penghz/0/1.mp3"},
                {10, 1, "sounds/penghz/1/10.mp3"},
                {11, 1, "sounds/penghz/1/17.mp3"},
                {20, 0, "sounds/penghz/0/26.mp3"},
                {21, 1, "sounds/penghz/1/chi.mp3"},
                {22, 0, "sounds/penghz/0/chiluo.mp3"},
                {26, 1, "sounds/penghz/1/tilong.mp3"},
                {30, 0, "sounds/penghz/0/saosiqing.mp3"},
                {33, 1, "sounds/penghz/1/hu_dihu.mp3"},
                {36, 0, "sounds/penghz/0/hu_saohu.mp3"},
                {37, 1, "sounds/penghz/runcard.mp3"},
                {38, 0, "sounds/penghz/Special_alert.mp3"},
                {5, 2, "sounds/penghz/0/5.mp3"},  // an unknown gender speaks with voice 0
                {0, 1, ""},
                {39, 0, ""}};
    for (const PengCase& c : peng)
        EXPECT_EQ(Sound::getEffect(static_cast<EFFECT_PengHZ>(c.nEffect), c.nFolder), c.pszPath) << c.nEffect;

    EXPECT_EQ(Sound::getMusic(50), "sounds/bgm/bgm1.mp3");
    EXPECT_EQ(Sound::getMusic(51), "sounds/bgm/bgm2.mp3");
    EXPECT_EQ(Sound::getMusic(0), "sounds/bgm/music_main.mp3");
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(Sound::m_EffectOutCard[i], i);
        EXPECT_EQ(Sound::m_EffectPengOutCard[i], i);
    }
}

// Every file a table names is there and is a real MP3 of a sensible length: a spoken word is short,
// a phrase takes a second or more, a music loop many seconds.
TEST_F(SoundTest, EveryNamedSoundIsGeneratedSpeechOrMusic) {
    auto seconds = [](const std::string& rel) {
        const mediatest::Mp3Summary mp3 =
            mediatest::ReadMp3(devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/" + rel));
        EXPECT_TRUE(mp3.bValid) << rel;
        return mp3.dSeconds;
    };
    for (int n = 1; n <= 30; ++n) {
        const double d = seconds(Sound::getEffect(static_cast<EFFECT_PHZ>(n)));
        EXPECT_GT(d, 0.05) << n;
        EXPECT_LT(d, 2.5) << n;
    }
    for (int g = 0; g <= 1; ++g) {
        for (int n = 1; n <= 38; ++n)
            EXPECT_GT(seconds(Sound::getEffect(static_cast<EFFECT_PengHZ>(n), g)), 0.05) << n;
    }
    for (int n = 1; n <= 12; ++n) {
        const std::string man = "Common/Chat/voice/gen/man_chat" + std::to_string(n) + ".mp3";
        const std::string woman = "Common/Chat/voice/lady/woman_chat" + std::to_string(n) + ".mp3";
        EXPECT_GT(seconds(man), 1.0) << man;
        EXPECT_GT(seconds(woman), 1.0) << woman;
        EXPECT_NE(devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/" + man),
                  devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/" + woman));
    }
    // The two voices say the same card differently.
    EXPECT_NE(devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/penghz/0/chi.mp3"),
              devicetest::ReadFile(std::string(TARNWICK_RES_DIR) + "/sounds/penghz/1/chi.mp3"));
    for (int type : {0, 50, 51})
        EXPECT_GT(seconds(Sound::getMusic(type)), 15.0) << type;
}

TEST_F(SoundTest, MusicFollowsItsSwitchAndThePause) {
    Sound* pSound = Sound::getInstance();
    ASSERT_TRUE(AudioEngine::lazyInit());
    pSound->playBgMusic(50);
    const int nFirst = pSound->getBgMusicID();
    ASSERT_NE(nFirst, Sound::INVALID_ID);
    EXPECT_TRUE(AudioEngine::isLoop(nFirst));
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(nFirst), 0.8f);
    EXPECT_EQ(pSound->getEffectMap().at("sounds/bgm/bgm1.mp3"), nFirst);

    // With "Music" off nothing starts and the current track plays on.
    Store()->setBoolForKey(Sound::KEY_MUSIC, false);
    pSound->playBgMusic(51);
    EXPECT_EQ(pSound->getBgMusicID(), nFirst);
    EXPECT_TRUE(pSound->isPlaying(nFirst));

    // Paused: stays paused, and a new track waits for the resume.
    Store()->setBoolForKey(Sound::KEY_MUSIC, true);
    pSound->pauseMusic();
    EXPECT_EQ(AudioEngine::getState(nFirst), AudioEngine::AudioState::PAUSED);
    pSound->playBgMusic(51);
    EXPECT_EQ(pSound->getBgMusicID(), nFirst);
    Store()->setBoolForKey(Sound::KEY_MUSIC, false);
    pSound->resumeMusic();  // switched off: the flag clears, the track stays paused
    EXPECT_FALSE(pSound->isMusicPaused());
    EXPECT_EQ(AudioEngine::getState(nFirst), AudioEngine::AudioState::PAUSED);
    Store()->setBoolForKey(Sound::KEY_MUSIC, true);
    pSound->resumeMusic();
    EXPECT_TRUE(pSound->isPlaying(nFirst));

    // Another track replaces the first; stopping forgets it and its map entry.
    pSound->playBgMusic(51);
    const int nSecond = pSound->getBgMusicID();
    EXPECT_NE(nSecond, nFirst);
    EXPECT_EQ(AudioEngine::getState(nFirst), AudioEngine::AudioState::ERROR);
    EXPECT_EQ(pSound->getBgMusicPath(), "sounds/bgm/bgm2.mp3");
    pSound->stopBgMusic();
    EXPECT_EQ(pSound->getBgMusicID(), Sound::INVALID_ID);
    EXPECT_EQ(pSound->getEffectMap().count("sounds/bgm/bgm2.mp3"), 0u);
    EXPECT_EQ(AudioEngine::getState(nSecond), AudioEngine::AudioState::ERROR);
}

TEST_F(SoundTest, EffectsKeepOneEntryPerPathAndHonourTheSwitchAndTheMute) {
    Sound* pSound = Sound::getInstance();
    pSound->playBgMusic(0);
    const int nMusic = pSound->getBgMusicID();
    const int nFirst = pSound->playEffect(EFFECT_PHZ_CHI);
    const int nSecond = pSound->playEffect(EFFECT_PHZ_CHI);
    ASSERT_NE(nFirst, Sound::INVALID_ID);
    ASSERT_NE(nSecond, Sound::INVALID_ID);
    EXPECT_NE(nFirst, nSecond);
    EXPECT_EQ(pSound->getEffectMap().at("sounds/phz/chi.mp3"), nSecond);
    const int nPeng = pSound->playEffect(EFFECT_PengHZ_PENG, 1);
    EXPECT_EQ(pSound->getEffectMap().at("sounds/penghz/1/peng.mp3"), nPeng);
    EXPECT_EQ(pSound->playEffect(static_cast<EFFECT_PHZ>(40)), Sound::INVALID_ID);

    // Recording stops the effects (the music plays on) and mutes the numbered ones.
    pSound->stopAllEffect();
    EXPECT_FALSE(pSound->isPlaying(nSecond));
    EXPECT_FALSE(pSound->isPlaying(nPeng));
    EXPECT_TRUE(pSound->isPlaying(nMusic));
    EXPECT_EQ(pSound->playEffect(EFFECT_PHZ_PENG), Sound::INVALID_ID);
    EXPECT_NE(pSound->playEffect(std::string("sounds/phz/ti.mp3")), Sound::INVALID_ID)
        << "by path: no switch asked";
    pSound->resumeEffect();
    EXPECT_NE(pSound->playEffect(EFFECT_PHZ_PENG), Sound::INVALID_ID);

    Store()->setBoolForKey(Sound::KEY_EFFECT, false);
    EXPECT_EQ(pSound->playEffect(EFFECT_PHZ_HU), Sound::INVALID_ID);
    EXPECT_EQ(pSound->playEffect(EFFECT_PengHZ_HU, 0), Sound::INVALID_ID);
    EXPECT_EQ(pSound->playEffect(std::string("sounds/no-such-file.mp3")), Sound::INVALID_ID);
}

TEST_F(SoundTest, VolumesLiveInTheStoreAndReachThePlayingTrack) {
    Store()->setFloatForKey(Sound::KEY_MUSIC_VOLUME, 0.5f);
    Store()->setFloatForKey(Sound::KEY_EFFECTS_VOLUME, 0.25f);
    Sound* pSound = Sound::getInstance();
    EXPECT_FLOAT_EQ(pSound->getBgMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(pSound->getEffectsVolume(), 0.25f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(pSound->playEffect(EFFECT_PHZ_TI)), 0.25f);

    pSound->playBgMusic(50);
    const int nMusic = pSound->getBgMusicID();
    pSound->pauseMusic();
    pSound->setBgMusicVolume(0.0f);  // paused: stored only
    EXPECT_FLOAT_EQ(Store()->getFloatForKey(Sound::KEY_MUSIC_VOLUME), 0.0f);
    EXPECT_FLOAT_EQ(pSound->getBgMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(nMusic), 0.5f);
    pSound->resumeMusic();
    pSound->setBgMusicVolume(1.0f);
    EXPECT_FLOAT_EQ(pSound->getBgMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(nMusic), 1.0f);

    pSound->setEffectsVolume(0.0f);
    EXPECT_FLOAT_EQ(Store()->getFloatForKey(Sound::KEY_EFFECTS_VOLUME, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(pSound->playEffect(EFFECT_PHZ_TI)), 0.0f);
    EXPECT_TRUE(Sound::getMusicStatue());
    EXPECT_TRUE(Sound::getEffectStatue());
}

}  // namespace
