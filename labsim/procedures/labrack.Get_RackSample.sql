-- param @lab_number = null
-- param @lab_code = 'KORVID'
-- param @lab_id = null
-- param @test_group = null
-- param @weight_required = 0
-- param @showWeighed = 0
-- param @status = null
-- param @test = 'N'
--
-- The rack that holds a sample, found by its 8-digit work order number
-- (@lab_number) or its laboratory id, among the racks of the test group
-- (without one: any rack) where the sample's latest run of the group has
-- the given status (any when null). With @weight_required = 1 only
-- weighed groups count, and @showWeighed = 0 leaves out weighed tests.
-- @test is accepted for the caller's argument list and changes nothing.
SELECT r.rack_desc      AS RACK_DESC,
       r.rack_id        AS RACK_ID,
       p.position       AS POSITION,
       s.lab_id         AS LAB_ID,
       s.work_order_no  AS WORK_ORDER_NO,
       t.test_group     AS TEST_GROUP,
       t.run_no         AS RUN_NO,
       t.status         AS STATUS
FROM lab__samples s
JOIN labrack__rack_positions p ON p.lab_id = s.lab_id
JOIN labrack__racks r ON r.rack_id = p.rack_id
JOIN lab__lab_tracking t
  ON t.lab_id = s.lab_id
 AND t.test_group = coalesce(nullif(trim(@test_group), ''), r.test_group)
 AND t.run_no = (SELECT max(t2.run_no) FROM lab__lab_tracking t2
                 WHERE t2.lab_id = t.lab_id AND t2.test_group = t.test_group)
LEFT JOIN lab__test_groups g ON g.test_group = t.test_group
WHERE (s.work_order_no = trim(@lab_number) OR s.lab_id = @lab_id)
  AND s.lab_code = trim(@lab_code)
  AND r.test_group = coalesce(nullif(trim(@test_group), ''), r.test_group)
  AND (nullif(trim(@status), '') IS NULL OR t.status = trim(@status))
  AND (coalesce(@weight_required, 0) <> 1
       OR (g.weight_table IS NOT NULL
           AND (coalesce(@showWeighed, 1) <> 0 OR t.weight IS NULL)))
ORDER BY r.rack_id;
