-- param @lab_code
-- param @test_group = null
-- param @priority = null
-- param @spat = null
-- param @visual = null
-- param @weight_required = 0
-- param @isWeighed = null
--
-- The racks of the laboratory that hold outstanding (READY) tests of the
-- test group (without one: of the rack's own group), by description.
--   @priority   restricts to tests of that priority; RETEST means a run
--               above 1 (or a test marked RETEST).
--   @spat, @visual  -1: only screening runs whose water spot / visual check
--               is still outstanding (a screening run without results yet
--               counts as outstanding); any other value sets no restriction.
--   @weight_required = 1: only tests of weighed groups; @isWeighed then
--               picks unweighed (0) or weighed (1) tests, null both.
SELECT o.rack_desc             AS RACK_DESC,
       o.rack_id               AS RACK_ID,
       o.test_group            AS TEST_GROUP,
       CAST(count(*) AS INTEGER) AS OUTSTANDING
FROM labrack__outstanding_tests o
WHERE o.lab_code = trim(@lab_code)
  AND o.test_group = coalesce(nullif(trim(@test_group), ''), o.rack_test_group)
  AND (nullif(trim(@priority), '') IS NULL
       OR (upper(trim(@priority)) = 'RETEST' AND o.is_retest = 1)
       OR (upper(trim(@priority)) <> 'RETEST' AND o.priority = trim(@priority)))
  AND (@spat IS NOT -1 OR coalesce(o.status_spat, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (@visual IS NOT -1 OR coalesce(o.status_visual, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1)
  AND (coalesce(@weight_required, 0) <> 1
       OR (o.weight_required = 1 AND (@isWeighed IS NULL OR o.is_weighed = (@isWeighed <> 0))))
GROUP BY o.rack_id
ORDER BY o.rack_desc;
