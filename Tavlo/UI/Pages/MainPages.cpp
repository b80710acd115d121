#include "Tavlo/UI/Pages/MainPages.h"

#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Home/HomeView.h"
#include "Tavlo/UI/Pages/Settings/SettingsView.h"
#include "Tavlo/UI/Pages/Style/StyleView.h"
#include "Tavlo/UI/Pages/Transforms/TransformsView.h"

namespace {

constexpr std::size_t indexOf(Navigation::Section section) { return static_cast<std::size_t>(section); }

} // namespace

MainView::PageFactories MainPages::factories(Navigation &navigation, AppStore &store, SettingsModel &settings,
                                             TransformController &transforms, const UiContext &context) {
    MainView::PageFactories pages;
    pages[indexOf(Navigation::Section::home)] = HomeView::factory(store, settings, navigation, context);
    pages[indexOf(Navigation::Section::settings)] = SettingsView::factory(settings, store, context);
    pages[indexOf(Navigation::Section::dictionary)] = [&store, &context] { return new DictionaryView(store, context); };
    pages[indexOf(Navigation::Section::style)] = [&store, &context] { return new StyleView(store, context); };
    pages[indexOf(Navigation::Section::transforms)] = [&store, &transforms, &navigation, &context] {
        return new TransformsView(store, transforms, navigation, context);
    };
    return pages;
}
