// The application object: launch, going to the background, coming back.
#pragma once

class AppDelegate {
 public:
  AppDelegate();
  ~AppDelegate();
  static AppDelegate* instance();  ///< The one object, once created.
  bool applicationDidFinishLaunching();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
};
