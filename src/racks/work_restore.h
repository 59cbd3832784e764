#pragma once

class Form_Rack;

// At the first login after the station stopped with ratings the database
// never received (a crash, a kill, a power cut), tells the technician whose
// they are, which rack and samples, and since when, and asks whether to
// restore them. YES takes that rack and puts the ratings and check states
// into its records as unsaved work (the save question then holds); a
// rating whose stored value changed since is kept as stored and named with
// both values. NO sets them aside for good; CANCEL leaves them for the next
// login. Without a work journal it does nothing.
void Offer_Work_Restore(Form_Rack& rackScreen);
