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
  "Indicators/X11: Indicators Indicators/Api Fonts"
  # the store's records know nothing of the application around them
  "Tavlo/Records:"
  # the models and controllers reach every widget through interfaces of their own
  "Tavlo: Indicators/Api Tavlo/Records"
  # the UI, lowest first: the controls and the pages' scaffolding; the main window's frame and the
  # surfaces shown over other applications; the onboarding and each page on the controls alone (no
  # page includes another page); the five pages put together into the main window's frame
  "Tavlo/UI/Controls: Tavlo Fonts"
  "Tavlo/UI/Shell: Tavlo Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Surfaces: Tavlo Tavlo/UI/Controls Fonts Indicators Indicators/Api"
  # its tests type into a field as our own windows take text
  "Tavlo/UI/Onboarding: Tavlo Tavlo/UI/Controls Tavlo/UI/Shell Fonts"
  "Tavlo/UI/Pages/Home: Tavlo Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Pages/Dictionary: Tavlo Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Pages/Style: Tavlo Tavlo/UI/Controls Fonts"
  # the recorder shows the indicators' calm wave
  "Tavlo/UI/Pages/Transforms: Tavlo Tavlo/UI/Controls Fonts Indicators"
  "Tavlo/UI/Pages/Settings: Tavlo Tavlo/UI/Controls Fonts"
  "Tavlo/UI/Pages: Tavlo Tavlo/UI/Controls Tavlo/UI/Shell Tavlo/UI/Pages/Home Tavlo/UI/Pages/Dictionary
   Tavlo/UI/Pages/Style Tavlo/UI/Pages/Transforms Tavlo/UI/Pages/Settings Fonts"
  # the desktop tests of the windows and the composition root take whatever they wire
  "Tavlo/UI/X11: Tavlo Tavlo/UI/Controls Tavlo/UI/Shell Tavlo/UI/Surfaces Tavlo/UI/Onboarding Tavlo/UI/Pages Fonts
   Indicators Indicators/Api"
  # the desktop the program picks, made from the platform's alone
  "Tavlo/Desktop:"
  "Tavlo/main: Tavlo Tavlo/UI/Controls Tavlo/UI/Shell Tavlo/UI/Surfaces Tavlo/UI/Onboarding Tavlo/UI/Pages Fonts
   Indicators Indicators/Api LumettesKit Tavlo/Desktop"
)
