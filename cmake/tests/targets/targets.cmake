# Stands in for the file tavlo_write_include_targets writes: App links Kit, and shares Other's
# test support, but doesn't link Other.
set(TAVLO_OWNED "Kit=Kit;App=App;Other=Other")
set(TAVLO_SHARED "Other/Support.h=App")
set(TAVLO_LINKS_Kit "Kit")
set(TAVLO_LINKS_App "App;Kit")
set(TAVLO_LINKS_Other "Other")
