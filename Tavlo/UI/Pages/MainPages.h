#pragma once

#include "Tavlo/UI/Shell/MainView.h"

class AppStore;
class Navigation;
class SettingsModel;
class TransformController;
struct UiContext;

// The main window's five pages (Home, Dictionary, Style, Transforms, Settings), each built afresh
// from its models whenever its section is shown.
namespace MainPages {

MainView::PageFactories factories(Navigation &navigation, AppStore &store, SettingsModel &settings,
                                  TransformController &transforms, const UiContext &context);

} // namespace MainPages
