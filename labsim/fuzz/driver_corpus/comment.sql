ÿ/* lead */ exec -- note
 labrack.dbo.get_rack_priority 'KORVID', 'SCREEN', 0, 0, 0;