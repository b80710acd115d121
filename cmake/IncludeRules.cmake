# Every target's files include only the targets it links (checked from the link line itself, see
# tavlo_check_includes). This table adds the order inside and between targets' folders: which
# folders a folder's files (its tests too) may include besides its own: one entry a folder,
# "folder: allowed folders". A file belongs to the longest folder named here that holds it, and so
# does an include's path. An include between two folders named here must be allowed; includes of
# folders not named here are not judged (the table grows as folders join it).
set(TAVLO_INCLUDE_RULES
  "Fonts:"
  # the orb's geometry knows nothing of its painting and its view
  "LumettesKit/Geometry:"
  "LumettesKit: LumettesKit/Geometry"
  "Indicators/Api:"
  "Indicators: Fonts Indicators/Api LumettesKit"
  "Indicators/X11: Indicators"
  # the store's records know nothing of the application around them
  "Tavlo/Records:"
  # the application's own pieces, lowest first: the system's (the log, autostart, links, sounds; the
  # generated build configuration is Tavlo's top), the user's stored state, the models the windows
  # show, the decoders of outside data, the controllers, what previews stage; the models and
  # controllers reach every widget through interfaces of their own
  "Tavlo/System: Tavlo"
  "Tavlo/Store: Tavlo/Records Tavlo/System"
  "Tavlo/Models: Tavlo/Store Tavlo/System"
  "Tavlo/Decoders: Tavlo/Models"
  "Tavlo/Controllers: Tavlo/Models Tavlo/Store Tavlo/System Indicators/Api"
  "Tavlo/Preview: Tavlo/Controllers Tavlo/Decoders Tavlo/Models Tavlo/Store Tavlo/System Indicators/Api"
  # their tests
  "Tavlo: Tavlo/Controllers Tavlo/Decoders Tavlo/Models Tavlo/Preview Tavlo/Store Tavlo/System Indicators/Api"
  # the UI, lowest first: the controls and the pages' scaffolding; the main window's frame and the
  # surfaces shown over other applications; the onboarding and each page on the controls alone (no
  # page includes another page); the five pages put together into the main window's frame
  "Tavlo/UI/Controls: Tavlo/Decoders Tavlo/Models Fonts"
  "Tavlo/UI/Shell: Tavlo Tavlo/Controllers Tavlo/Decoders Tavlo/Models Tavlo/Preview Tavlo/Store Tavlo/System
   Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Surfaces: Tavlo/Controllers Tavlo/Models Tavlo/Store Tavlo/UI/Controls Fonts Indicators
   Indicators/Api"
  # its tests type into a field as our own windows take text
  "Tavlo/UI/Onboarding: Tavlo/Models Tavlo/System Tavlo/UI/Controls Tavlo/UI/Shell Fonts"
  "Tavlo/UI/Pages/Home: Tavlo/Models Tavlo/Store Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Pages/Dictionary: Tavlo/Store Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Pages/Style: Tavlo/Decoders Tavlo/Models Tavlo/Store Tavlo/UI/Controls Fonts"
  # the recorder shows the indicators' calm wave
  "Tavlo/UI/Pages/Transforms: Tavlo/Controllers Tavlo/Decoders Tavlo/Models Tavlo/Store Tavlo/UI/Controls
   Fonts Indicators"
  "Tavlo/UI/Pages/Settings: Tavlo/Models Tavlo/Store Tavlo/System Tavlo/UI/Controls"
  "Tavlo/UI/Pages: Tavlo/UI/Controls Tavlo/UI/Shell Tavlo/UI/Pages/Home Tavlo/UI/Pages/Dictionary
   Tavlo/UI/Pages/Style Tavlo/UI/Pages/Transforms Tavlo/UI/Pages/Settings"
  # the desktop tests of the windows and the composition root take whatever they wire
  "Tavlo/UI/X11: Tavlo Tavlo/Controllers Tavlo/Models Tavlo/Store Tavlo/UI/Controls Tavlo/UI/Shell
   Tavlo/UI/Surfaces"
  # the desktop the program picks, made from the platform's alone
  "Tavlo/Desktop:"
  "Tavlo/main: Tavlo Tavlo/Decoders Tavlo/Models Tavlo/Store Tavlo/System Tavlo/UI/Controls Tavlo/UI/Shell
   Tavlo/UI/Surfaces Tavlo/UI/Onboarding Tavlo/UI/Pages Indicators LumettesKit Tavlo/Desktop"
)
