#pragma once

class Form_Rack;

// At the first login after the station stopped with ratings the database
// never received (a crash, a kill, a power cut, a locked session another
// technician ended), offers them rack by rack: each rack's message names
// every technician whose ratings it holds, with their samples and since
// when, and asks whether to restore them. YES takes that rack and puts the
// ratings and check states into its records as unsaved work, still credited
// to whoever made them (the save question then holds); a rating whose stored
// value changed since is kept as stored, named with both values, and its
// entry is settled as superseded. NO sets that rack's entries aside for
// good; CANCEL leaves them for later. After a YES the other racks wait:
// they are offered again once the restored rack is left. Returns true when
// a rack was restored (it is on the screen now). Without a work journal it
// does nothing.
bool Offer_Work_Restore(Form_Rack& rackScreen);
