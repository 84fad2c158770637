#include <gtest/gtest.h>

#include "platform/sound/Mixer.h"

TEST(Mixer, ScalesBetweenTheControlRangeAndTheUnitRange)
{
    struct Case {
        long raw, min, max;
        int unit;
    } cases[] = {
        {0, 0, 87, 0},        {87, 0, 87, kMixerVolumeMax}, {44, 0, 87, 33144},
        {-10, -10, 0, 0},     {0, -10, 0, kMixerVolumeMax}, {500, 0, 100, kMixerVolumeMax},  // clamped
        {5, 5, 5, 0},  // an empty range
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixerToUnit(c.raw, c.min, c.max), c.unit) << c.raw << " in " << c.min << ".." << c.max;
    // The start-up volume survives a round trip through a coarse control.
    for (long max : {31L, 87L, 100L, 65536L}) {
        const long raw = MixerFromUnit(40000, 0, max);
        EXPECT_NEAR(MixerToUnit(raw, 0, max), 40000, kMixerVolumeMax / max / 2 + 1) << max;
    }
    EXPECT_EQ(MixerFromUnit(-5, 0, 100), 0);
    EXPECT_EQ(MixerFromUnit(70000, 0, 100), 100);
    EXPECT_EQ(MixerFromUnit(kMixerVolumeMax, -6400, 0), 0);
}

// No card by that name: every call fails quietly, as with no sound card.
TEST(Mixer, WithoutAMixerEveryCallFailsQuietly)
{
    CVolumeMixer mixer;
    EXPECT_FALSE(mixer.Open("hw:97"));
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_EQ(mixer.GetVolume(), -1);
    EXPECT_FALSE(mixer.SetVolume(40000));
    EXPECT_FALSE(mixer.IsMuted());
    EXPECT_FALSE(mixer.SetMute(1));
    EXPECT_FALSE(mixer.SetMute(0));
    EXPECT_FALSE(mixer.Close());
}

// Where the machine has a mixer, what it reads is in range and what the
// program changes is put back.
TEST(Mixer, DefaultCardRoundTripRestoresTheUsersState)
{
    CVolumeMixer mixer;
    if (!mixer.IsOpen())
        GTEST_SKIP() << "no mixer on this machine";
    const int saved = mixer.GetVolume();
    const BOOL savedMute = mixer.IsMuted();
    ASSERT_GE(saved, -1);
    ASSERT_LE(saved, kMixerVolumeMax);
    if (saved >= 0) {
        EXPECT_TRUE(mixer.SetVolume(40000));
        EXPECT_NEAR(mixer.GetVolume(), 40000, 2000);
        mixer.SetVolume(saved);
        EXPECT_NEAR(mixer.GetVolume(), saved, 2000);
    }
    mixer.SetMute(savedMute ? 1 : 0);
    EXPECT_EQ(mixer.IsMuted(), savedMute);
}

// What the main window's tests lean on: a mixer without a mute control keeps
// its volume working.
TEST(Mixer, FakeWithoutMuteControlStillSetsTheVolume)
{
    CFakeMixer fake;
    fake.hasMute = false;
    IMixer& mixer = fake;
    EXPECT_FALSE(mixer.IsMuted());
    EXPECT_FALSE(mixer.SetMute(0));
    EXPECT_TRUE(mixer.SetVolume(40000));
    EXPECT_EQ(mixer.GetVolume(), 40000);
    EXPECT_TRUE(mixer.SetVolume(99999));
    EXPECT_EQ(mixer.GetVolume(), kMixerVolumeMax);

    CFakeMixer none;
    none.hasVolume = false;
    none.hasMute = false;
    EXPECT_EQ(none.GetVolume(), -1);
    EXPECT_FALSE(none.SetVolume(1));
    CFakeMixer broken;
    broken.readFails = true;
    EXPECT_EQ(broken.GetVolume(), 0);
    EXPECT_FALSE(broken.IsMuted());
}
