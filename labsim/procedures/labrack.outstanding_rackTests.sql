-- param @rack_desc
-- param @test_group = null
-- param @weight_required = 0
-- param @showWeighed = null
--
-- The places of a rack with the test of the group that each sample holds
-- (its latest run), ordered by place (1-based). Every row also carries the
-- rack's identity and holder. Without a test group the rack's own group is
-- used. With @weight_required = 1 only tests of weighed groups are listed;
-- @showWeighed then picks unweighed (0), weighed (1) or all (null) tests.
-- Places without a sample have no row.
SELECT r.rack_id             AS RACK_ID,
       r.current_rack_status AS CURRENT_RACK_STATUS,
       r.curr_user           AS CURR_USER,
       r.curr_station        AS CURR_STATION,
       p.position            AS POSITION,
       s.received_datetime   AS RECEIVED_DATETIME,
       t.desired_weight      AS DESIRED_WEIGHT,
       t.status              AS STATUS,
       t.priority            AS PRIORITY,
       t.run_no              AS RUN_NO,
       s.work_order_no       AS WORK_ORDER_NO,
       s.lab_id              AS LAB_ID,
       s.lab_code            AS LAB_CODE,
       s.component_code      AS COMPONENT_CODE,
       s.dopicture           AS DOPICTURE
FROM labrack__racks r
JOIN labrack__rack_positions p ON p.rack_id = r.rack_id
JOIN lab__samples s ON s.lab_id = p.lab_id
JOIN lab__lab_tracking t
  ON t.lab_id = s.lab_id
 AND t.test_group = coalesce(nullif(trim(@test_group), ''), r.test_group)
 AND t.run_no = (SELECT max(t2.run_no) FROM lab__lab_tracking t2
                 WHERE t2.lab_id = t.lab_id AND t2.test_group = t.test_group)
WHERE r.rack_desc = trim(@rack_desc)
  AND (coalesce(@weight_required, 0) <> 1
       OR (EXISTS (SELECT 1 FROM lab__test_groups g
                   WHERE g.test_group = t.test_group AND g.weight_table IS NOT NULL)
           AND (@showWeighed IS NULL
                OR (@showWeighed = 0 AND t.weight IS NULL)
                OR (@showWeighed <> 0 AND t.weight IS NOT NULL))))
ORDER BY p.position;
