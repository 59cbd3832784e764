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
SELECT w.word AS PRIORITY,
       CAST(count(DISTINCT o.rack_id) AS INTEGER) AS RACKS
FROM (SELECT 'RETEST' AS word, 1 AS rank
      UNION ALL SELECT 'RUSH', 2
      UNION ALL SELECT 'URGENT', 3
      UNION ALL SELECT 'CRITICAL', 4) w
JOIN labrack__outstanding_tests o
  ON (w.word = 'RETEST' AND o.is_retest = 1)
  OR (w.word <> 'RETEST' AND o.priority = w.word)
WHERE o.lab_code = trim(@lab_code)
  AND o.test_group = coalesce(nullif(trim(@test_group), ''), o.rack_test_group)
  AND (@spat IS NOT -1 OR coalesce(o.status_spat, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (@visual IS NOT -1 OR coalesce(o.status_visual, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (coalesce(@weight_required, 0) <> 1
       OR (o.weight_required = 1 AND (@isWeighed IS NULL OR o.is_weighed = (@isWeighed <> 0))))
GROUP BY w.word
ORDER BY min(w.rank);
