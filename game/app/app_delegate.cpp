/*
 * Carries the application through launch, background and return. Launch sets the design size,
 * starts the music and settles the language before it builds the main screen, so that screen finds
 * these globals filled. Going to the background stops the animation and mutes all sound; coming
 * back restarts the main music and restores each volume according to its flag in the globals.
 */
#include "app/app_delegate.h"

#include "app/globals.h"
#include "app/host_bridge.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/storage/settings.h"
#include "menus/MainScreen.h"

namespace {
AppDelegate* gInstance = nullptr;
constexpr const char* kMainMusic = "MAIN SCREEN.mp3";
}  // namespace

AppDelegate::AppDelegate() { gInstance = this; }

AppDelegate::~AppDelegate() {
  // Clears the pointer just when it still names this object, so a newer one stays registered.
  if (gInstance == this) gInstance = nullptr;
}

AppDelegate* AppDelegate::instance() { return gInstance; }

bool AppDelegate::applicationDidFinishLaunching() {
  reef::Director& director = reef::Director::instance();
  reef::Audio& audio = reef::Audio::instance();
  reef::Settings& settings = reef::Settings::instance();

  director.setViewAttached(true);

  My_ScreenSize = reef::Size(1024, 768);
  director.setDesignResolutionSize(My_ScreenSize.width, My_ScreenSize.height,
                                   reef::ResolutionPolicy::ExactFit);

  audio.playBackgroundMusic(kMainMusic, true);
  audio.setBackgroundMusicVolume(0.5f);

  // Without a saved choice the language is 10, the same default as in the globals.
  LanguageID = settings.getBool("IsLocalAppLanguage") ? settings.getInt("MyMultiLanguageID") : 10;
  demoClass::My_LanguageCodeIs(LanguageID);

  settings.setFloat("Scale_Ratio", 1.0f);
  settings.flush();

  director.setDisplayStats(false);
  director.setAnimationInterval(1.0 / 60);

  director.runWithScene(MainScreen::scene());
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  reef::Audio& audio = reef::Audio::instance();
  reef::Director::instance().stopAnimation();
  audio.pauseBackgroundMusic();
  audio.setBackgroundMusicVolume(0.0f);
  audio.setEffectsVolume(0.0f);
}

void AppDelegate::applicationWillEnterForeground() {
  reef::Audio& audio = reef::Audio::instance();
  reef::Director::instance().startAnimation();
  // Whatever was playing, the main track starts again from its beginning.
  audio.resumeBackgroundMusic();
  audio.stopBackgroundMusic();
  audio.playBackgroundMusic(kMainMusic, true);
  // A flag other than 1 leaves its volume at the 0 set on leaving.
  if (musicBG == 1) audio.setBackgroundMusicVolume(1.0f);
  if (musicVocal == 1) audio.setEffectsVolume(1.0f);
}
