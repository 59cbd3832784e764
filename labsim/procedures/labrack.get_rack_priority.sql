-- param @lab_code
-- param @test_group = null
-- param @spat = 0
-- param @visual = 0
-- param @weight_required = 0
-- param @isWeighed = null
-- param @test = 0
--
-- The priorities found among the outstanding tests of the laboratory's
-- racks (options as outstanding_racks; arguments come by position), one row
-- each, in the order of the station's priority buttons: RETEST, RUSH,
-- URGENT, CRITICAL. NORMAL work is not listed. @test is accepted for the
-- caller's argument list and changes nothing.
-- The racks are counted as the tests change (labrack__outstanding_priority_counts,
-- one row per choice of the options): the call reads at most four rows
-- however large the laboratory.
SELECT w.word AS PRIORITY,
       CAST(sum(c.racks) AS INTEGER) AS RACKS
FROM (SELECT 'RETEST' AS word, 1 AS rank
      UNION ALL SELECT 'RUSH', 2
      UNION ALL SELECT 'URGENT', 3
      UNION ALL SELECT 'CRITICAL', 4) w
JOIN labrack__outstanding_priority_counts c ON c.word = w.word
WHERE c.lab_code = trim(@lab_code)
  AND c.own_group = (nullif(trim(@test_group), '') IS NULL)
  AND c.test_group = coalesce(nullif(trim(@test_group), ''), '')
  AND c.spat = (@spat IS -1)
  AND c.visual = (@visual IS -1)
  AND c.weight = CASE WHEN coalesce(@weight_required, 0) <> 1 THEN 0
                      WHEN @isWeighed IS NULL THEN 1
                      ELSE 2 + (@isWeighed <> 0) END
  AND c.racks > 0
GROUP BY w.word
ORDER BY min(w.rank);
